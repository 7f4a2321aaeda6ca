// What every back end's sized thread must do.
#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <thread>

namespace qv {
namespace {

// Uses `mib` MiB of stack, a MiB per call.
int use_stack(int mib) {
  volatile char block[1 << 20];
  block[0] = static_cast<char>(mib);
  block[sizeof block - 1] = block[0];
  const int deeper = mib > 1 ? use_stack(mib - 1) : 0;
  return deeper + block[sizeof block - 1];
}

TEST(ThreadContract, RunsOnAThreadOfItsOwnWithTheStackAskedForAndIsJoined) {
  std::thread::id ran_on;
  int used = 0;
  // More than any system gives a thread by default.
  auto ran = run_on_thread_with_stack(32u << 20, [&] {
    ran_on = std::this_thread::get_id();
    used = use_stack(24);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(used, 24 * 25 / 2);  // joined: what it did is there once it returns
}

TEST(ThreadContract, AnExceptionComesBackToTheCaller) {
  EXPECT_THROW((void)run_on_thread_with_stack(1u << 20, [] { throw std::runtime_error("inside"); }),
               std::runtime_error);
}

TEST(ThreadContract, AStackThatCannotBeHadIsAnError) {
  bool ran = false;
  auto r = run_on_thread_with_stack(std::numeric_limits<std::size_t>::max() / 2, [&] { ran = true; });
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qv
