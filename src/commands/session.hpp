#pragma once
// The signed-in state and the user's device sessions: try_resume_session, logout,
// get_sessions, revoke_session.
#include <cstdint>
#include <string>

#include "commands/command_result.hpp"
#include "core/app_handle.hpp"
#include "core/app_state.hpp"
#include "runtime/task.hpp"

namespace qv::commands {

// The UserInfo, or null; never an error.
Task<std::string> try_resume_session(AppState& state);
// null; never an error. Empties the jar, deletes the session file, resets the engine.
Task<std::string> logout(const AppHandle& app, AppState& state);
// Array of SessionInfo.
Task<CommandResult> get_sessions(AppState& state);
// null.
Task<CommandResult> revoke_session(AppState& state, std::int64_t session_id);

}  // namespace qv::commands
