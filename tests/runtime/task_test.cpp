#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "runtime/runtime.hpp"

namespace qv {
namespace {

// One thread of its own that runs what it is given in order; never destroyed, as detached
// tasks may still hand it work when the test program ends.
class OtherThread {
 public:
  OtherThread() {
    std::thread([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock l(m_);
          cv_.wait(l, [&] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        job();
      }
    }).detach();
  }
  void run(std::function<void()> job) {
    std::lock_guard l(m_);
    jobs_.push_back(std::move(job));
    cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

OtherThread& other_thread() {
  static auto* thread = new OtherThread();
  return *thread;
}

// Completes the callback from another thread, as the HTTP layer does. (One long-lived thread
// rather than a thread per call: starting a thousand threads is slow under Wine.)
CallbackAwaitable<int> later(int v) {
  return await_callback<int>([v](std::function<void(int)> done) { other_thread().run([=] { done(v); }); });
}

Task<int> add_later(int a, int b) {
  int x = co_await later(a);
  int y = co_await later(b);
  co_return x + y;
}

Task<int> throws() {
  co_await later(0);
  throw std::runtime_error("boom");
}

struct Latch {
  std::mutex m;
  std::condition_variable cv;
  int left;
  explicit Latch(int n) : left(n) {}
  void count_down() {
    std::lock_guard l(m);
    if (--left == 0) cv.notify_all();
  }
  bool wait() {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(30), [&] { return left == 0; });
  }
};

TEST(Task, AwaitsCallbacksAndNestedTasks) {
  Latch latch(1);
  int result = 0;
  runtime().spawn_detached([](int& out, Latch& l) -> Task<void> {
    out = co_await add_later(20, 22);
    l.count_down();
  }(result, latch));
  ASSERT_TRUE(latch.wait());
  EXPECT_EQ(result, 42);
}

TEST(Task, ExceptionsReachTheAwaiter) {
  Latch latch(1);
  std::string message;
  runtime().spawn_detached([](std::string& out, Latch& l) -> Task<void> {
    try {
      co_await throws();
    } catch (const std::exception& e) {
      out = e.what();
    }
    l.count_down();
  }(message, latch));
  ASSERT_TRUE(latch.wait());
  EXPECT_EQ(message, "boom");
}

TEST(Task, ManyDetachedTasksAllFinish) {
  constexpr int kTasks = 500;
  Latch latch(kTasks);
  std::atomic<int> sum{0};
  for (int i = 0; i < kTasks; ++i) {
    runtime().spawn_detached([](int i, std::atomic<int>& sum, Latch& l) -> Task<void> {
      sum += co_await add_later(i, 1);
      l.count_down();
    }(i, sum, latch));
  }
  ASSERT_TRUE(latch.wait());
  EXPECT_EQ(sum.load(), kTasks * (kTasks - 1) / 2 + kTasks);
}

}  // namespace
}  // namespace qv
