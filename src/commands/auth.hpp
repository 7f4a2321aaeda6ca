#pragma once
// Sign-in and registration: login, verify_device, register, resend_code.
#include <optional>
#include <string>

#include "commands/command_result.hpp"
#include "core/app_handle.hpp"
#include "core/app_state.hpp"
#include "runtime/task.hpp"

namespace qv::commands {

// LoginResult; the session is saved (LoggedIn only) before the result is given.
Task<CommandResult> login(const AppHandle& app, AppState& state, std::string email, std::string password);
// UserInfo; the session is saved before the result is given.
Task<CommandResult> verify_device(const AppHandle& app, AppState& state, std::string email, std::string code);
// null. (`register` is a C++ keyword.)
Task<CommandResult> register_account(AppState& state, std::string email, std::string password,
                                     std::optional<std::string> ref_code);
// null.
Task<CommandResult> resend_code(AppState& state, std::string email);

}  // namespace qv::commands
