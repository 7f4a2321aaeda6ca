#pragma once
// The asynchronous runtime: a pool of worker threads (one per logical processor) with I/O
// and timers, created on first use and kept until the process ends.
#include <functional>

#include "runtime/task.hpp"

namespace qv {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Runs fn on a worker thread.
  virtual void post(std::function<void()> fn) = 0;
  // Starts the task on a worker thread; nothing waits for it and nothing cancels it.
  void spawn_detached(Task<void> task);
};

// The process's one runtime, created by the first call.
Runtime& runtime();

}  // namespace qv
