#include "shell/bridge_message.hpp"

namespace qv::shell {

std::optional<InvokeCall> parse_bridge_message(std::string_view text) {
  auto message = read_json(text);
  if (!message || !message->is_object()) return std::nullopt;
  auto cmd = message->find("cmd");
  if (cmd == message->end() || !cmd->is_string()) return std::nullopt;
  InvokeCall call;
  call.command = cmd->get<std::string>();
  if (auto args = message->find("args"); args != message->end()) call.args = *args;
  return call;
}

std::string reply_envelope(bool ok, std::string_view json_text) {
  std::string out = ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  out.append(json_text.empty() ? std::string_view("null") : json_text);
  out += '}';
  return out;
}

}  // namespace qv::shell
