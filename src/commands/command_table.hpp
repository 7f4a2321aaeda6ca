#pragma once
// The command handler: matches the page's command name against the fifteen commands and
// spawns the command as a detached task on the runtime. Never blocks.
#include "core/app_handle.hpp"
#include "core/invoke.hpp"

namespace qv {

// True when the name is one of the fifteen commands (the task will answer the call);
// false otherwise, without answering: the shell then answers "Command {command} not found".
// `app` must outlive every task (the shell's handle lives as long as the process).
bool dispatch_command(AppHandle& app, InvokeCall call);

}  // namespace qv
