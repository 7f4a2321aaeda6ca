// The Windows child process: TerminateProcess with exit code 1, at once, and the exit code
// of a process ended from outside.
#include "platform/process.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/testing/process_probe.hpp"
#include "support/eventually.hpp"

namespace qv {
namespace {

using testing::process_gone;
using testing::process_id;
using testing::recorded_exit_status;

TEST(WindowsChildProcess, TerminateEndsAtOnceWithExitCodeOne) {
  auto child = ChildProcess::start(QV_TEST_CHILD_PATH, {"sleep", "60000"});
  ASSERT_TRUE(child.has_value()) << child.error();
  const auto started = std::chrono::steady_clock::now();
  child->terminate(std::chrono::minutes(5));  // no grace: Windows has no request to end
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(recorded_exit_status(*child), 1);
  EXPECT_TRUE(process_gone(process_id(*child)));
}

TEST(WindowsChildProcess, EndedFromOutsideKeepsItsExitCode) {
  auto child = ChildProcess::start(QV_TEST_CHILD_PATH, {"sleep", "60000"});
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_TRUE(testing::kill_from_outside(*child));
  ASSERT_TRUE(testing::eventually([&] {
    auto status = child->poll();
    return status && *status == ChildProcess::Status::Ended;
  }));
  EXPECT_EQ(recorded_exit_status(*child), 9);
  EXPECT_TRUE(process_gone(process_id(*child)));
  child->terminate();  // nothing left to end
  EXPECT_EQ(recorded_exit_status(*child), 9);
}

}  // namespace
}  // namespace qv
