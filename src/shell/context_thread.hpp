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

// The context record is large and is assembled on the stack, so it is built on a thread
// whose stack is 8 MiB, the size the program's start-up has always given it, whatever the
// main thread's own stack is (often 1 MiB on Windows). The thread runs only for this and
// is joined at once, so start-up stays on one thread as before.
Expected<AppContext, ContextThreadError> build_context_on_thread(AssetRecord assets);

}  // namespace qv::shell
