#include "commands/vpn.hpp"

#include <mutex>

#include "api_client/endpoints.hpp"
#include "records/vpn_status.hpp"
#include "runtime/runtime.hpp"

namespace qv::commands {
namespace {

// The first server whose id matches, else the first server; `servers` is not empty.
const ServerInfo& choose_server(const std::vector<ServerInfo>& servers, const std::optional<std::string>& wanted) {
  if (wanted) {
    for (const auto& server : servers)
      if (server.server_id == *wanted) return server;
  }
  return servers.front();
}

EngineFolders engine_folders(const AppHandle& app) {
  return {app.app_local_data_dir(), app.resource_dir(), app.engine_fallback_dir()};
}

}  // namespace

Task<CommandResult> connect_vpn(const AppHandle& app, AppState& state, std::optional<std::string> server_id) {
  // The fetch ends before the engine lock is first taken: no lock across a network wait.
  auto subscription = co_await fetch_subscription(state.api);
  if (!subscription) co_return unexpected(std::move(subscription).error());

  if (!subscription->has_subscription) co_return unexpected(ApiError::api(kNoSubscriptionText));
  if (subscription->frozen) co_return unexpected(ApiError::api(kFrozenText));
  if (subscription->servers.empty()) co_return unexpected(ApiError::api(kNoServersText));

  const ServerInfo& server = choose_server(subscription->servers, server_id);
  std::string link = server.link;
  std::string id = server.server_id;
  std::string name = server.name;

  // Both sections wait for the engine lock and block under it, so they run on the blocking
  // thread; the worker threads stay free for the network I/O of other commands.
  const EngineFolders folders = engine_folders(app);
  auto start = run_blocking([&] {
    std::lock_guard lock(state.engine.mutex);
    if (state.engine.closed) return Expected<void, std::string>(unexpected(std::string(kExitingText)));
    return start_engine(state.engine.state, folders, link, std::move(id), std::move(name));
  });
  Expected<void, std::string> started = co_await start;

  // A second section, as another command may have run in between (its outcome shows here).
  auto record = run_blocking([&] {
    std::lock_guard lock(state.engine.mutex);
    if (!started) {
      set_engine_error(state.engine.state, started.error());
      return VpnStatus{};
    }
    return engine_status(state.engine.state);
  });
  VpnStatus status = co_await record;
  if (!started) co_return unexpected(ApiError::api(std::move(started).error()));
  co_return serialize_vpn_status(status);
}

Task<std::string> disconnect_vpn(AppState& state) {
  auto reset = run_blocking([&] {
    std::lock_guard lock(state.engine.mutex);
    reset_engine(state.engine.state);
    return engine_status(state.engine.state);
  });
  VpnStatus status = co_await reset;
  co_return serialize_vpn_status(status);
}

Task<std::string> vpn_status(AppState& state) {
  auto poll = run_blocking([&] {
    std::lock_guard lock(state.engine.mutex);
    EngineState& engine = state.engine.state;
    // Nothing watches the engine: an engine that ended by itself is noticed here.
    const bool running = engine_running(engine);
    if (!running && engine.state == VpnState::Connected) set_engine_error(engine, kEngineExitedText);
    return engine_status(engine);
  });
  VpnStatus status = co_await poll;
  co_return serialize_vpn_status(status);
}

}  // namespace qv::commands
