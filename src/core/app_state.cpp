#include "core/app_state.hpp"

namespace qv {

Expected<void, std::string> setup_app(AppHandle& app, const ApiClientOptions& options) {
  auto api = build_api_client(app.app_local_data_dir(), options);
  if (!api) return unexpected("failed to build http client: " + api.error());
  auto state = std::make_shared<AppState>();
  state->api = std::move(*api);
  // Nothing registers a state before: a second registration would keep the first one.
  app.manage(std::move(state));
  return {};
}

void on_app_exit(AppHandle& app) {
  auto state = app.app_state();
  if (!state) return;
  std::lock_guard lock(state->engine.mutex);
  stop_engine(state->engine.state);
  state->engine.closed = true;
}

}  // namespace qv
