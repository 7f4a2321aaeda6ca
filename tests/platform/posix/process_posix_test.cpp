// The POSIX child process: signals, exit statuses of signalled processes, the null
// streams and the descriptors the child gets.
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/files.hpp"
#include "platform/testing/process_probe.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::process_gone;
using testing::process_id;
using testing::recorded_exit_status;
using testing::TempDir;

// Polls until the child reports Ended, then reads the exit status the ChildProcess recorded when
// it was reaped.
std::optional<int> wait_for_exit(ChildProcess& child) {
  eventually([&] {
    auto r = child.poll();
    return r && *r == ChildProcess::Status::Ended;
  });
  return recorded_exit_status(child);
}

// A missing or unreadable file reads as empty, so polling loops may call this before the file
// exists.
std::string text_of(const std::filesystem::path& file) {
  auto text = read_file(file);
  return text ? *text : std::string();
}

// A failed start is reported as a test failure carrying the system text.
ChildProcess start_ok(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto child = ChildProcess::start(program, args);
  if (!child) ADD_FAILURE() << child.error();
  return std::move(child).value();
}

TEST(PosixChildProcess, ExitStatusOfAShellIsSeenWithoutWaiting) {
  auto child = start_ok("/bin/sh", {"-c", "exit 7"});
  EXPECT_EQ(wait_for_exit(child), 7);
}

TEST(PosixChildProcess, TerminateAsksWithSigterm) {
  auto child = start_ok("/bin/sleep", {"60"});
  child.terminate();
  // Terminate returns only once the child is gone, so the status is read without polling; a
  // signalled process counts as 128 plus the signal, here 128 + 15 = 143.
  EXPECT_EQ(recorded_exit_status(child), 128 + SIGTERM);
  EXPECT_TRUE(process_gone(process_id(child)));
}

TEST(PosixChildProcess, KilledFromOutsideIsSeenAsEnded) {
  auto child = start_ok("/bin/sleep", {"60"});
  // Killed from outside, the child is still reaped through poll and reported as 128 + 9 = 137.
  ASSERT_EQ(::kill(static_cast<pid_t>(process_id(child)), SIGKILL), 0);
  EXPECT_EQ(wait_for_exit(child), 128 + SIGKILL);
}

TEST(PosixChildProcess, StartFailuresGiveTheSystemText) {
  TempDir tmp;
  ASSERT_TRUE(write_file(tmp.path() / "not-executable", "#!/bin/sh\n").has_value());
  const struct {
    std::filesystem::path program;
    const char* expected;
  } cases[] = {
      {tmp.path() / "missing", "No such file or directory"},
      {tmp.path() / "not-executable", "Permission denied"},
      {tmp.path(), "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto child = ChildProcess::start(c.program, {});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), c.expected);
  }
}

TEST(PosixChildProcess, NullStreamsParentEnvironmentAndFolder) {
  TempDir tmp;
  const auto out = tmp.path() / "out";
  ::setenv("QV_PROCESS_TEST_VALUE", "inherited value", 1);
  // The child should see /dev/null on its three standard streams, the variable set just above, and
  // the parent's working folder; "sh" fills $0, so the output path is $1.
  auto child = start_ok("/bin/sh", {"-c",
                                    // The substitution reads the shell's own descriptors before
                                    // any redirection touches them.
                                    "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
                                    "printf '%s\\n' \"$fds\" \"$QV_PROCESS_TEST_VALUE\" \"$(pwd -P)\" > \"$1\"",
                                    "sh", out.string()});
  ASSERT_EQ(wait_for_exit(child), 0);
  // Made canonical because pwd -P resolves links, and a link anywhere in the working folder's path
  // would otherwise make the texts differ.
  const auto cwd = std::filesystem::canonical(std::filesystem::current_path()).string();
  EXPECT_EQ(read_file(out).value(), "/dev/null\n/dev/null\n/dev/null\ninherited value\n" + cwd + "\n");
}

TEST(PosixChildProcess, NoDescriptorOfOursLeaksIntoTheChild) {
  TempDir tmp;
  const auto config = tmp.path() / "c.json";
  const auto log = tmp.path() / "log";
  ASSERT_TRUE(write_file(config, "{}").has_value());
  // Opened without O_CLOEXEC, as a careless library might.
  const int stray = ::open(config.c_str(), O_RDONLY);
  // A number of 3 or more is above the standard streams, so if it reached the child it would show
  // in the list.
  ASSERT_GE(stray, 3);
  ::setenv("QV_FAKE_ENGINE_LOG", log.c_str(), 1);
  auto child = start_ok(QV_FAKE_ENGINE_PATH, {"run", "-c", config.string()});
  // The log line is awaited before terminating, so it has been written when it is searched.
  ASSERT_TRUE(eventually([&] { return text_of(log).find('\n') != std::string::npos; }));
  child.terminate();
  ::close(stray);
  ::unsetenv("QV_FAKE_ENGINE_LOG");
  // The child must hold only descriptors 0, 1 and 2; the stray one opened above must not appear.
  EXPECT_NE(read_file(log).value().find("\tfds=0,1,2\n"), std::string::npos) << read_file(log).value();
}

TEST(PosixChildProcess, ProcessIgnoringSigtermIsKilledAfterTheGrace) {
  TempDir tmp;
  const auto config = tmp.path() / "c.json";
  const auto log = tmp.path() / "log";
  ASSERT_TRUE(write_file(config, "{}").has_value());
  ::setenv("QV_FAKE_ENGINE_LOG", log.c_str(), 1);
  ::setenv("QV_FAKE_ENGINE_IGNORE_SIGTERM", "1", 1);
  // The child already has its own copy of the environment, so the variables are cleared at once to
  // keep them from later tests.
  auto child = start_ok(QV_FAKE_ENGINE_PATH, {"run", "-c", config.string()});
  ::unsetenv("QV_FAKE_ENGINE_IGNORE_SIGTERM");
  ::unsetenv("QV_FAKE_ENGINE_LOG");
  // Only once it logs has it set SIGTERM aside.
  ASSERT_TRUE(eventually([&] { return text_of(log).starts_with("start"); }));
  // The child ignores SIGTERM, so once the 200 ms grace passes terminate must use SIGKILL, giving
  // 128 + 9.
  child.terminate(200ms);
  EXPECT_EQ(recorded_exit_status(child), 128 + SIGKILL);
  EXPECT_TRUE(process_gone(process_id(child)));
}

// The worker thread that starts the engine may block or ignore signals; the engine must
// still end on SIGTERM so that it can clean up.
TEST(PosixChildProcess, ChildGetsDefaultSignalHandling) {
  // A blocked signal mask and an ignored disposition both pass to a child through fork and exec,
  // so start must reset both for SIGTERM to end the child.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ignored in the parent" : "blocked in the parent");
    struct sigaction old_action {};
    if (ignore) {
      struct sigaction ign {};
      ign.sa_handler = SIG_IGN;
      ::sigaction(SIGTERM, &ign, &old_action);
    } else {
      ::pthread_sigmask(SIG_BLOCK, &term, &old);
    }
    // Started while the parent blocks or ignores SIGTERM, so the child would inherit that state
    // unless start resets it.
    auto child = start_ok("/bin/sleep", {"60"});
    // The parent's state is restored before terminating, so only the child's own handling decides
    // the outcome.
    if (ignore) {
      ::sigaction(SIGTERM, &old_action, nullptr);
    } else {
      ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    // The 30 s grace means a SIGKILL would arrive only after a long wait; the status 128 + SIGTERM
    // shows the child ended on SIGTERM itself.
    child.terminate(30s);
    EXPECT_EQ(recorded_exit_status(child), 128 + SIGTERM);
  }
}

}  // namespace
}  // namespace qv
