/*
 * Turns the page's message text into a call and builds the script that answers one. Parsing checks
 * the JSON, then the id, then the command name, and stops at the first failure. The refusal
 * carries the id whenever one is known.
 */
#include "shell/bridge_message.hpp"

#include <charconv>

namespace qv::shell {
namespace {

std::optional<std::uint64_t> call_id(const Json* value) {
  // Only a value the reader holds as an unsigned number, no larger than kMaxCallId, counts as an
  // id. Anything else means the message cannot be answered.
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  const auto id = value->get<std::uint64_t>();
  if (id > kMaxCallId) return std::nullopt;
  return id;
}

}  // namespace

Expected<BridgeCall, BridgeRefusal> parse_bridge_message(std::string_view text) {
  constexpr std::string_view kMalformed = "malformed bridge message: ";
  auto message = read_json(text);
  // When the text does not parse as JSON, the id is recovered from its raw start so the page's
  // promise can still be rejected.
  if (!message) return unexpected(BridgeRefusal{leading_call_id(text), std::string(kMalformed) + message.error()});
  auto id = call_id(find_member(*message, "id"));
  if (!id) return unexpected(BridgeRefusal{std::nullopt, std::string(kMalformed) + "no usable call id"});
  const Json* cmd = find_member(*message, "cmd");
  if (cmd == nullptr || !cmd->is_string()) {
    return unexpected(BridgeRefusal{id, std::string(kMalformed) + "the command name is not a string"});
  }
  BridgeCall bridge_call{*id, InvokeCall{}};
  bridge_call.call.command = cmd->get<std::string>();
  if (Json* args = find_member(*message, "args")) bridge_call.call.args = std::move(*args);
  return bridge_call;
}

std::optional<std::uint64_t> leading_call_id(std::string_view text) {
  constexpr std::string_view kHead = "{\"id\":";
  if (!text.starts_with(kHead)) return std::nullopt;
  text.remove_prefix(kHead.size());
  std::uint64_t id = 0;
  // {"id":42,"cmd":"x"} gives 42. A space before the digits, text ending right after them, or a
  // number above kMaxCallId or beyond uint64 gives nothing, since from_chars reads bare digits
  // only.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end == text.data() || id > kMaxCallId) return std::nullopt;
  if (end == text.data() + text.size() || (*end != ',' && *end != '}')) return std::nullopt;
  return id;
}

std::string answer_script(std::uint64_t id, bool ok, std::string_view json_text) {
  // The value travels as a string that the page parses: a JSON text read as script would
  // treat a "__proto__" member differently.
  std::string script = "window.__QUORVANTA_INTERNALS__.answer(";
  script.append(std::to_string(id)).append(ok ? ", true, " : ", false, ");
  // For id 7, ok true and {"a":1}, the script is answer(7, true, ...) with that JSON text passed
  // as one string argument. An empty text is sent as null.
  append_json_string(script, json_text.empty() ? std::string_view("null") : json_text);
  script.append(");");
  return script;
}

}  // namespace qv::shell
