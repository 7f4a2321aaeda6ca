#pragma once
// The connection: connect_vpn, disconnect_vpn, vpn_status. Each answers a VpnStatus.
#include <optional>
#include <string>

#include "commands/command_result.hpp"
#include "core/app_handle.hpp"
#include "core/app_state.hpp"
#include "runtime/task.hpp"

namespace qv::commands {

inline constexpr const char* kNoSubscriptionText = "Нет активной подписки";
inline constexpr const char* kFrozenText = "Подписка заморожена";
inline constexpr const char* kNoServersText = "Нет доступных серверов";
inline constexpr const char* kEngineExitedText = "VPN engine exited unexpectedly";
// A connect that reaches the engine after the program began to exit; nobody sees it.
inline constexpr const char* kExitingText = "the application is exiting";

Task<CommandResult> connect_vpn(const AppHandle& app, AppState& state, std::optional<std::string> server_id);
// Never an error.
Task<std::string> disconnect_vpn(AppState& state);
// Never an error; notices an engine that has ended by itself.
Task<std::string> vpn_status(AppState& state);

}  // namespace qv::commands
