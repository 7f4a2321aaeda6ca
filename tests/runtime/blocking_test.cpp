// run_blocking: work that holds a thread runs beside the worker pool, in order of arrival,
// and the awaiting task goes on on a worker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/runtime.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(RunBlocking, AHeldBlockingThreadHoldsUpNoWorker) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> blocked_on;
  std::promise<std::thread::id> resumed_on;
  runtime().spawn_detached([](std::shared_future<void> released, std::promise<std::thread::id>& blocked_on,
                              std::promise<std::thread::id>& resumed_on) -> Task<void> {
    auto wait = run_blocking([&] {
      blocked_on.set_value(std::this_thread::get_id());
      released.wait();
      return 7;
    });
    const int seven = co_await wait;
    EXPECT_EQ(seven, 7);
    resumed_on.set_value(std::this_thread::get_id());
  }(released, blocked_on, resumed_on));
  const std::thread::id blocking_thread = blocked_on.get_future().get();

  // More worker jobs than there are workers all run while the blocking thread is held.
  const unsigned jobs = 4 * std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::future<std::thread::id>> ran;
  for (unsigned i = 0; i < jobs; ++i) {
    auto done = std::make_shared<std::promise<std::thread::id>>();
    ran.push_back(done->get_future());
    runtime().post([done] { done->set_value(std::this_thread::get_id()); });
  }
  for (auto& r : ran) {
    ASSERT_EQ(r.wait_for(30s), std::future_status::ready);
    EXPECT_NE(r.get(), blocking_thread);
  }

  release.set_value();
  auto resumed = resumed_on.get_future();
  ASSERT_EQ(resumed.wait_for(30s), std::future_status::ready);
  EXPECT_NE(resumed.get(), blocking_thread);
}

TEST(RunBlocking, JobsRunOneAtATimeInOrderOfArrival) {
  constexpr int kJobs = 200;
  std::vector<int> order;  // touched only on the blocking thread, then read after the last job
  std::promise<void> last;
  for (int i = 0; i < kJobs; ++i) {
    runtime().post_blocking([i, &order, &last] {
      order.push_back(i);
      if (i == kJobs - 1) last.set_value();
    });
  }
  ASSERT_EQ(last.get_future().wait_for(30s), std::future_status::ready);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(order[i], i);
}

TEST(RunBlocking, AnExceptionReachesTheAwaiter) {
  std::promise<std::string> message;
  runtime().spawn_detached([](std::promise<std::string>& message) -> Task<void> {
    auto fail = run_blocking([]() -> void { throw std::runtime_error("blocked and failed"); });
    try {
      co_await fail;
      message.set_value("no exception");
    } catch (const std::exception& e) {
      message.set_value(e.what());
    }
  }(message));
  auto text = message.get_future();
  ASSERT_EQ(text.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(text.get(), "blocked and failed");
}

}  // namespace
}  // namespace qv
