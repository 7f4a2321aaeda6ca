#pragma once
// The asynchronous runtime: a pool of worker threads (one per logical processor) with I/O
// and timers, and beside it one thread for blocking work; both are created on first use and
// kept until the process ends.
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/task.hpp"

namespace qv {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Runs fn on a worker thread.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the blocking thread, after everything posted there before it.
  virtual void post_blocking(std::function<void()> fn) = 0;
  // Starts the task on a worker thread; nothing waits for it and nothing cancels it.
  void spawn_detached(Task<void> task);
};

// The process's one runtime, created by the first call.
Runtime& runtime();
// Whether that first call has happened (nothing else creates the runtime's threads).
bool runtime_created();

// Awaits fn() run on the runtime's blocking thread; the awaiting task then goes on on a
// worker thread. For work that holds a thread while it waits (a lock, a process), so that
// the worker threads, which also carry the network I/O, are never held by it. An exception
// of fn reaches the awaiter.
template <class F>
class BlockingCall {
  using Result = std::invoke_result_t<F&>;
  struct Nothing {};
  using Slot = std::optional<std::conditional_t<std::is_void_v<Result>, Nothing, Result>>;

 public:
  explicit BlockingCall(F fn) : fn_(std::move(fn)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    runtime().post_blocking([this, awaiting] {
      try {
        if constexpr (std::is_void_v<Result>) {
          fn_();
          result_.emplace();
        } else {
          result_.emplace(fn_());
        }
      } catch (...) {
        error_ = std::current_exception();
      }
      runtime().post([awaiting] { awaiting.resume(); });
    });
  }
  Result await_resume() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<Result>) return std::move(*result_);
  }

 private:
  F fn_;
  Slot result_;
  std::exception_ptr error_;
};

template <class F>
BlockingCall<F> run_blocking(F fn) {
  return BlockingCall<F>(std::move(fn));
}

}  // namespace qv
