#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack and waits for
// it at once.
#include <string>

#include "shell/app_config.hpp"
#include "util/expected.hpp"

namespace qv::shell {

inline constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextThreadError {
  enum class Kind { ThreadNotStarted, ContextFailed } kind;
  std::string text;
};

Expected<AppContext, ContextThreadError> build_context_on_thread(AssetRecord assets);

}  // namespace qv::shell
