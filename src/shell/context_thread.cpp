/*
 * Runs app_context on a thread of its own with the 8 MiB stack. Its two ways of failing become two
 * error kinds: the thread could not be started, or building the context returned an error.
 */
#include "shell/context_thread.hpp"

#include <optional>

#include "platform/thread.hpp"

namespace qv::shell {

Expected<AppContext, ContextThreadError> build_context_on_thread(AssetRecord assets) {
  std::optional<Expected<AppContext, std::string>> result;
  auto ran = run_on_thread_with_stack(kContextThreadStack, [&] { result.emplace(app_context(std::move(assets))); });
  if (!ran)
    return unexpected(ContextThreadError{ContextThreadError::Kind::ThreadNotStarted,
                                         "unable to create thread with 8MiB stack"});
  if (!*result) return unexpected(ContextThreadError{ContextThreadError::Kind::ContextFailed, result->error()});
  return std::move(*result).value();
}

}  // namespace qv::shell
