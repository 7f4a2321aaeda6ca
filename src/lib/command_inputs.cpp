/*
 * Turns members of a command's JSON args object into typed values, or into the error text a
 * command returns. read_text_arg and read_optional_text_arg move the string out of args, so each
 * key is meant to be read once; read_integer_arg only reads. Every refusal follows one template:
 * invalid args `key` for command `cmd`: reason.
 */
#include "lib/command_inputs.hpp"

#include <limits>

#include "records/conversion_text.hpp"

namespace qv {
namespace {

std::string refusal(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// Repeats the command name inside the reason, so login without email gives "invalid args `email`
// for command `login`: command login missing required key email".
std::string missing(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return refusal(command, key, reason);
}

// The member under `key`, or null when args is not an object or has no such member.
template <class J>
J* member(J& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string state_not_managed_text(std::string_view command) {
  std::string text = "state not managed for field `state` on command `";
  text.append(command).append(
      "`. Register the AppState with the shell's state store (setup_app does this) before the command is used.");
  return text;
}

Expected<std::string, std::string> read_text_arg(Json& args, std::string_view command, std::string_view key) {
  Json* value = member(args, key);
  if (value == nullptr) return unexpected(missing(command, key));
  if (!value->is_string()) return unexpected(refusal(command, key, invalid_type_text(*value, kExpectString)));
  return std::move(value->get_ref<std::string&>());
}

Expected<std::optional<std::string>, std::string> read_optional_text_arg(Json& args, std::string_view command,
                                                                         std::string_view key) {
  Json* value = member(args, key);
  // A missing member and an explicit null both yield an empty optional; only a member that is
  // present and not a string is refused.
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return unexpected(refusal(command, key, invalid_type_text(*value, kExpectString)));
  return std::optional<std::string>(std::move(value->get_ref<std::string&>()));
}

Expected<std::int64_t, std::string> read_integer_arg(const Json& args, std::string_view command,
                                                     std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr) return unexpected(missing(command, key));
  // Non-negative integers are held unsigned, so a value above INT64_MAX such as
  // 9223372036854775808 is a value error rather than a type error; negative integers arrive as
  // signed 64-bit and fit.
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return unexpected(refusal(command, key, invalid_value_text(*value, kExpectI64)));
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // A float such as 3.0, a string or null is a type error here.
  return unexpected(refusal(command, key, invalid_type_text(*value, kExpectI64)));
}

}  // namespace qv
