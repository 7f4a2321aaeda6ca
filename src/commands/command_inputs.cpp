/*
 * Builds the refusal for a command that needs the AppState while the state store holds none.
 */
#include "commands/command_inputs.hpp"

namespace qv {

std::string state_not_managed_text(std::string_view command) {
  std::string text = "state not managed for field `state` on command `";
  text.append(command).append(
      "`. Register the AppState with the shell's state store (setup_app does this) before the command is used.");
  return text;
}

}  // namespace qv
