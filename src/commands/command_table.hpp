#pragma once
// The command handler: matches the page's command name against the fifteen commands and
// spawns the command as a detached task on the runtime. Never blocks.
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/invoke.hpp"

namespace qv {

// True when the name is one of the fifteen commands (the task will answer the call);
// false otherwise, after answering "Command {command} not found". `app` must outlive
// every task (the shell's handle lives as long as the process).
bool dispatch_command(AppHandle& app, InvokeCall call);

// "Command {command} not found", the name exactly as sent: the answer to a name that no
// command has, and to a built-in command of the shell that is allowed but not offered.
std::string command_not_found_text(std::string_view command);

}  // namespace qv
