#include "commands/command_inputs.hpp"

#include <limits>

#include "commands/argument_refusal.hpp"
#include "records/conversion_text.hpp"

namespace qv {
std::string state_not_managed_text(std::string_view command) {
  std::string text = "state not managed for field `state` on command `";
  text.append(command).append(
      "`. Register the AppState with the shell's state store (setup_app does this) before the command is used.");
  return text;
}

Expected<std::string, std::string> read_text_arg(Json& args, std::string_view command, std::string_view key) {
  Json* value = find_member(args, key);
  if (value == nullptr) return unexpected(missing_arg_text(command, key));
  if (!value->is_string()) return unexpected(invalid_args_text(command, key, invalid_type_text(*value, kExpectString)));
  return std::move(value->get_ref<std::string&>());
}

Expected<std::optional<std::string>, std::string> read_optional_text_arg(Json& args, std::string_view command,
                                                                         std::string_view key) {
  Json* value = find_member(args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return unexpected(invalid_args_text(command, key, invalid_type_text(*value, kExpectString)));
  return std::optional<std::string>(std::move(value->get_ref<std::string&>()));
}

Expected<std::int64_t, std::string> read_integer_arg(const Json& args, std::string_view command,
                                                     std::string_view key) {
  const Json* value = find_member(args, key);
  if (value == nullptr) return unexpected(missing_arg_text(command, key));
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return unexpected(invalid_args_text(command, key, invalid_value_text(*value, kExpectI64)));
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return unexpected(invalid_args_text(command, key, invalid_type_text(*value, kExpectI64)));
}

}  // namespace qv
