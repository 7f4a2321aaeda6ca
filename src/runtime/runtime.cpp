#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <atomic>
#include <mutex>
#include <optional>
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

// One thread for blocking work, started by its first job. One is enough and is what keeps
// waiters fair: all the blocking work of the core waits for the one engine lock, so a second
// thread would only wait on that lock too, while one thread takes the jobs in order of
// arrival, so a disconnect or a sign-out queued behind status polls waits for those polls
// alone and is never overtaken by polls that come after it.
class BlockingThread {
 public:
  void post(std::function<void()> fn) {
    std::call_once(started_, [this] { thread_.emplace(1); });
    boost::asio::post(*thread_, std::move(fn));
  }

 private:
  std::once_flag started_;
  std::optional<boost::asio::thread_pool> thread_;
};

class AsioRuntime final : public Runtime {
 public:
  AsioRuntime() : pool_(std::max(1u, std::thread::hardware_concurrency())) {}
  void post(std::function<void()> fn) override { boost::asio::post(pool_, std::move(fn)); }
  void post_blocking(std::function<void()> fn) override { blocking_.post(std::move(fn)); }
  boost::asio::any_io_executor executor() { return pool_.get_executor(); }

 private:
  boost::asio::thread_pool pool_;
  BlockingThread blocking_;
};

std::atomic<bool> created{false};

AsioRuntime& the_runtime() {
  // Deliberately never destroyed: tasks still running when the process ends are not answered.
  static auto* rt = [] {
    auto* made = new AsioRuntime();
    created = true;
    return made;
  }();
  return *rt;
}

}  // namespace

void Runtime::spawn_detached(Task<void> task) {
  auto h = run_detached(std::move(task)).h;
  post([h] { h.resume(); });
}

Runtime& runtime() { return the_runtime(); }

bool runtime_created() { return created; }

boost::asio::any_io_executor runtime_executor() { return the_runtime().executor(); }

}  // namespace qv
