#pragma once
// A lazy coroutine task that the core's commands are written in. It knows nothing of the
// I/O library: a task resumes on whatever worker thread completes what it awaits.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

template <class T>
class Task;

namespace detail {

struct TaskPromiseBase {
  std::coroutine_handle<> continuation = std::noop_coroutine();
  std::exception_ptr exception;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      return h.promise().continuation;
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }
};

// Owns the coroutine frame and starts it when awaited; the awaiter resumes on completion.
template <class Promise>
class TaskHandle {
 public:
  TaskHandle(TaskHandle&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  TaskHandle& operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~TaskHandle() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    h_.promise().continuation = caller;
    return h_;
  }

 protected:
  explicit TaskHandle(std::coroutine_handle<Promise> h) : h_(h) {}
  Promise& promise() { return h_.promise(); }
  void rethrow_if_failed() {
    if (h_.promise().exception) std::rethrow_exception(h_.promise().exception);
  }

 private:
  std::coroutine_handle<Promise> h_;
};

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object();
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object();
  void return_void() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task : public detail::TaskHandle<detail::TaskPromise<T>> {
  using Base = detail::TaskHandle<detail::TaskPromise<T>>;

 public:
  using promise_type = detail::TaskPromise<T>;
  explicit Task(std::coroutine_handle<promise_type> h) : Base(h) {}

  T await_resume() {
    this->rethrow_if_failed();
    if constexpr (!std::is_void_v<T>) return std::move(*this->promise().value);
  }
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// Awaits an operation that reports its outcome through a callback, called exactly once,
// from any thread (never from inside `start` itself on the paths the core uses, but that
// case is handled as well).
template <class T>
class CallbackAwaitable {
 public:
  using Start = std::function<void(std::function<void(T)>)>;
  explicit CallbackAwaitable(Start start) : start_(std::move(start)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    auto start = std::move(start_);
    auto* slot = &result_;
    start([slot, h](T v) {
      slot->emplace(std::move(v));
      h.resume();
    });
  }
  T await_resume() { return std::move(*result_); }

 private:
  Start start_;
  std::optional<T> result_;
};

template <class T>
CallbackAwaitable<T> await_callback(typename CallbackAwaitable<T>::Start start) {
  return CallbackAwaitable<T>(std::move(start));
}

}  // namespace qv
