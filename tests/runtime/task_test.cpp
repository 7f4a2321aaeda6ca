#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "runtime/runtime.hpp"

namespace qv {
namespace {

// Completes the callback from another thread, as the HTTP layer does.
CallbackAwaitable<int> later(int v) {
  return await_callback<int>([v](std::function<void(int)> done) { std::thread([=] { done(v); }).detach(); });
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
