#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <thread>

#include "runtime/asio_runtime.hpp"

namespace qv {
namespace {

// A coroutine that owns the task it runs and frees itself when done.
struct Detached {
  struct promise_type {
    Detached get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  std::coroutine_handle<promise_type> h;
};

Detached run_detached(Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // Commands catch their own failures; nothing may escape a detached task silently.
    std::terminate();
  }
}

class AsioRuntime final : public Runtime {
 public:
  AsioRuntime() : pool_(std::max(1u, std::thread::hardware_concurrency())) {}
  void post(std::function<void()> fn) override { boost::asio::post(pool_, std::move(fn)); }
  boost::asio::any_io_executor executor() { return pool_.get_executor(); }

 private:
  boost::asio::thread_pool pool_;
};

AsioRuntime& the_runtime() {
  // Deliberately never destroyed: tasks still running when the process ends are not answered.
  static auto* rt = new AsioRuntime();
  return *rt;
}

}  // namespace

void Runtime::spawn_detached(Task<void> task) {
  auto h = run_detached(std::move(task)).h;
  post([h] { h.resume(); });
}

Runtime& runtime() { return the_runtime(); }

boost::asio::any_io_executor runtime_executor() { return the_runtime().executor(); }

}  // namespace qv
