#pragma once
// The command bridge's refusal of a page argument, shared by the core's commands and the
// shell's built-in commands: "invalid args `{key}` for command `{command}`: {reason}".
#include <string>
#include <string_view>

namespace qv {

inline std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// The refusal for an absent key.
inline std::string missing_arg_text(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return invalid_args_text(command, key, reason);
}

}  // namespace qv
