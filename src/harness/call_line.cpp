/*
 * Turns one input line into the id to echo, the command name and its arguments, and builds the
 * answer line around a result's JSON text; the id is kept even for a line that is rejected.
 */
#include "harness/call_line.hpp"

namespace qv::harness {

Expected<CallLine, BadLine> parse_call_line(std::string_view line) {
  auto value = read_json(line);
  if (!value) return unexpected(BadLine{nullptr, "not JSON: " + value.error()});
  if (!value->is_object()) return unexpected(BadLine{nullptr, "not a JSON object"});

  Json& object = *value;
  auto id_it = object.find("id");
  // The id is taken before "cmd" is checked, so a line with a missing or non-string "cmd" is still
  // answered under its own id.
  Json id = id_it == object.end() ? Json(nullptr) : std::move(*id_it);
  auto cmd_it = object.find("cmd");
  if (cmd_it == object.end()) return unexpected(BadLine{std::move(id), "missing \"cmd\""});
  if (!cmd_it->is_string()) return unexpected(BadLine{std::move(id), "\"cmd\" is not a string"});

  CallLine call{std::move(id), std::move(cmd_it->get_ref<std::string&>()), Json::object()};
  if (auto args_it = object.find("args"); args_it != object.end()) call.args = std::move(*args_it);
  return call;
}

std::string answer_line(const Json& id, bool ok, std::string_view json_text) {
  std::string line = "{\"id\":";
  line += write_json(id);
  // "ok" carries a resolved result, "err" a rejected one.
  line += ok ? ",\"ok\":" : ",\"err\":";
  line += json_text;
  line += '}';
  return line;
}

}  // namespace qv::harness
