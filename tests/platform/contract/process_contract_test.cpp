// What every back end's child process must do, shown with a portable child program.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files.hpp"
#include "platform/testing/process_probe.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace qv {
namespace {

using Status = ChildProcess::Status;
using testing::eventually;
using testing::process_gone;
using testing::process_id;
using testing::recorded_exit_status;
using testing::TempDir;

const std::filesystem::path kChild = QV_TEST_CHILD_PATH;

// Records the start error as a test failure before taking the value.
ChildProcess start_ok(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto child = ChildProcess::start(program, args);
  if (!child) ADD_FAILURE() << child.error();
  return std::move(child).value();
}

bool ends(ChildProcess& child) {
  // Polls until the child reports Ended; a failed poll counts as not yet ended.
  return eventually([&] {
    auto status = child.poll();
    return status && *status == Status::Ended;
  });
}

TEST(ChildProcessContract, EndIsSeenWithoutWaitingAndStays) {
  auto child = start_ok(kChild, {"exit", "7"});
  ASSERT_TRUE(ends(child));
  EXPECT_EQ(recorded_exit_status(child), 7);
  // Once ended, polling again keeps Ended and the same exit status.
  EXPECT_EQ(child.poll().value(), Status::Ended);  // asking again keeps the answer
  EXPECT_EQ(recorded_exit_status(child), 7);
}

TEST(ChildProcessContract, RunningThenTerminated) {
  auto child = start_ok(kChild, {"sleep", "60000"});
  auto running = child.poll();
  ASSERT_TRUE(running.has_value()) << running.error();
  EXPECT_EQ(*running, Status::Running);
  // After terminate the very next poll must see Ended, with no waiting, and the process must be
  // gone.
  child.terminate();
  EXPECT_EQ(child.poll().value(), Status::Ended);
  EXPECT_TRUE(process_gone(process_id(child)));
  child.terminate();  // a second call does nothing
}

TEST(ChildProcessContract, KilledFromOutsideIsSeenAsEnded) {
  auto child = start_ok(kChild, {"sleep", "60000"});
  ASSERT_TRUE(testing::kill_from_outside(child));
  EXPECT_TRUE(ends(child));
}

TEST(ChildProcessContract, StartFailuresGiveAnError) {
  TempDir tmp;
  // Both a missing file and a folder must fail to start, each with an error text.
  for (const auto& program : {tmp.path() / "missing", tmp.path()}) {
    SCOPED_TRACE(program);
    auto child = ChildProcess::start(program, {});
    ASSERT_FALSE(child.has_value());
    EXPECT_FALSE(child.error().empty());
  }
}

TEST(ChildProcessContract, ParentEnvironmentAndFolder) {
  TempDir tmp;
  const auto out = tmp.path() / "report";
  auto child = start_ok(kChild, {"report", out.string()});
  ASSERT_TRUE(ends(child));
  EXPECT_EQ(recorded_exit_status(child), 0);
  const char* path = std::getenv("PATH");
  const std::string text = read_file(out).value();
  // The report reads "path=<PATH>\ncwd=<folder>\n"; an unset PATH counts as empty.
  const auto cwd_at = text.find("\ncwd=");
  ASSERT_NE(cwd_at, std::string::npos) << text;
  EXPECT_EQ(text.substr(0, cwd_at), std::string("path=") + (path ? path : ""));
  // Skips the 5 bytes of "\ncwd=" and drops the final newline: for "path=/b\ncwd=/t\n" (15 bytes,
  // cwd_at 7) it takes 2 bytes from 12, which is "/t".
  const std::string cwd = text.substr(cwd_at + 5, text.size() - cwd_at - 6);
  EXPECT_TRUE(std::filesystem::equivalent(cwd, std::filesystem::current_path())) << cwd;
}

TEST(ChildProcessContract, DestroyingOrReplacingTheHandleEndsTheProcess) {
  std::int64_t first = 0, second = 0;
  {
    auto a = start_ok(kChild, {"sleep", "60000"});
    auto b = start_ok(kChild, {"sleep", "60000"});
    first = process_id(a);
    second = process_id(b);
    // Move assignment ends the process a held before taking over b's, and destroying a at the end
    // of the block ends the second.
    a = std::move(b);  // the process a held ends here
    EXPECT_TRUE(process_gone(first));
    EXPECT_EQ(process_id(a), second);
  }
  EXPECT_TRUE(process_gone(second));
}

}  // namespace
}  // namespace qv
