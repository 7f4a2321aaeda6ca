#pragma once
// The shell's built-in commands that the page may call; the shell itself offers events,
// the link opener and the deep-link facility's current link.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/invoke.hpp"
#include "shell/events.hpp"
#include "shell/permissions.hpp"

namespace qv::shell {

struct BuiltinServices {
  EventHub* events = nullptr;
  const PermissionSet* permissions = nullptr;
  const std::optional<std::vector<std::string>>* current_link = nullptr;
  std::function<Expected<void, std::string>(const std::string& url)> open_url;
};

// A built-in command that the page may call from the window "main": its key
// ("plugin:event|listen") and its handler, or none when the shell allows the command but
// does not offer it (the page never calls those).
using BuiltinHandler = void (*)(const BuiltinServices&, InvokeCall&);
struct BuiltinCommand {
  std::string_view key;
  BuiltinHandler handler;
};

// The one table behind both the permission set and the dispatch, sorted by key.
std::span<const BuiltinCommand> builtin_commands();
const BuiltinCommand* find_builtin_command(std::string_view key);

// Answers the call: by the command's handler, or "Command {command} not found" for a
// command without one (or not in the table).
void handle_builtin(const BuiltinServices& services, InvokeCall& call);

}  // namespace qv::shell
