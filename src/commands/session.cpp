#include "commands/session.hpp"

#include <mutex>
#include <optional>

#include "api_client/endpoints.hpp"
#include "api_client/session.hpp"
#include "records/session_info.hpp"
#include "records/user_info.hpp"
#include "runtime/runtime.hpp"

namespace qv::commands {

Task<std::string> try_resume_session(AppState& state) {
  if (!has_session(state.api)) co_return serialize_optional_user(std::nullopt);

  auto me = co_await fetch_me(state.api);
  if (me) co_return serialize_optional_user(std::move(*me));

  // Whatever the first failure was, one refresh and one more try; every error is dropped.
  auto refreshed = co_await api_refresh(state.api);
  if (!refreshed) co_return serialize_optional_user(std::nullopt);
  auto again = co_await fetch_me(state.api);
  co_return serialize_optional_user(again ? std::optional<UserInfo>(std::move(*again)) : std::nullopt);
}

Task<std::string> logout(const AppHandle& app, AppState& state) {
  // Signing out locally does not depend on the service: its outcome is ignored, and it is
  // waited for only so long (api_logout), so a service that never answers cannot keep the
  // user signed in.
  (void)co_await api_logout(state.api);
  // clear_session releases the jar's lock before the engine lock is taken.
  clear_session(state.api, app.app_local_data_dir());
  // On the blocking thread: the wait for the lock and the engine's end hold no worker thread.
  auto reset = run_blocking([&state] {
    std::lock_guard lock(state.engine.mutex);
    reset_engine(state.engine.state);
  });
  co_await reset;
  co_return std::string("null");
}

Task<CommandResult> get_sessions(AppState& state) {
  auto answer = co_await api_get_sessions(state.api);
  if (!answer) co_return unexpected(std::move(answer).error());
  auto sessions = session_list_from_json(std::move(*answer));
  if (!sessions) co_return unexpected(ApiError::decode(std::move(sessions).error()));
  co_return serialize_session_list(*sessions);
}

Task<CommandResult> revoke_session(AppState& state, std::int64_t session_id) {
  auto answer = co_await api_revoke_session(state.api, session_id);
  if (!answer) co_return unexpected(std::move(answer).error());
  co_return std::string("null");
}

}  // namespace qv::commands
