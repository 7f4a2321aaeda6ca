// The single-instance lock and hand-over endpoint of the platform layer, with the
// hand-over message of the shell on top.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

#include "platform/single_instance.hpp"
#include "shell/handover_message.hpp"
#include "support/temp_dir.hpp"

namespace qv {
namespace {

using Role = SingleInstance::Role;
const char* const kId = "org.example.qv-test";

std::string message_for(std::vector<std::string> args) {
  return shell::frame_handover(shell::kHandoverMessageId, shell::encode_handover_text("/work", args));
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::filesystem::path lock_file() const { return dir.path() / (std::string(kId) + "-sim"); }
  std::filesystem::path socket_file() const { return dir.path() / (std::string(kId) + "-siw"); }
};

TEST_F(SingleInstanceTest, SecondStartHandsOverAndWaitsUntilItWasHandled) {
  auto first = SingleInstance::start(dir.path(), kId, message_for({"/p"}));
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->role(), Role::First);

  // The running instance: accepts, reads the whole message, handles it, answers.
  std::promise<std::string> received;
  std::atomic<bool> handled{false};
  std::thread running([&] {
    int fd = -1;
    while ((fd = first->accept_same_user()) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::fcntl(fd, F_SETFL, 0);
    shell::HandoverReader reader;
    char buffer[7];  // small reads, so the message arrives in pieces
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      if (reader.feed(std::string_view(buffer, static_cast<size_t>(n))) != shell::HandoverReader::Status::NeedMore) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    handled = true;
    received.set_value(reader.data());
    acknowledge_handover(fd);
    ::close(fd);
  });

  auto second = SingleInstance::start(dir.path(), kId, message_for({"/p", "quorvanta://payment/done"}));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->role(), Role::HandedOver);
  EXPECT_TRUE(handled);  // it came back only after the running instance answered
  running.join();
  auto handover = shell::decode_handover_text(received.get_future().get());
  EXPECT_EQ(handover.cwd, "/work");
  EXPECT_EQ(handover.args, (std::vector<std::string>{"/p", "quorvanta://payment/done"}));
}

TEST_F(SingleInstanceTest, LockWithoutALiveEndpointMeansAnOrdinaryInstance) {
  // Another instance holds the lock and has no endpoint yet.
  int holder = ::open(lock_file().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  auto start = SingleInstance::start(dir.path(), kId, message_for({"/p"}));
  ASSERT_TRUE(start) << start.error();
  EXPECT_EQ(start->role(), Role::Ordinary);
  EXPECT_EQ(start->listen_fd(), -1);

  // An ordinary instance leaves the others' files alone when it ends.
  start->release();
  EXPECT_TRUE(std::filesystem::exists(lock_file()));
  ::close(holder);
}

TEST_F(SingleInstanceTest, EndpointLeftByADeadInstanceIsReplaced) {
  // A socket file that nobody listens on, and no lock holder.
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ::strncpy(addr.sun_path, socket_file().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);

  auto first = SingleInstance::start(dir.path(), kId, message_for({"/p"}));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->role(), Role::First);
  first->release();
  EXPECT_FALSE(std::filesystem::exists(socket_file()));

  // Once released, the next start is the first instance again.
  auto next = SingleInstance::start(dir.path(), kId, message_for({"/p"}));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->role(), Role::First);
}

TEST_F(SingleInstanceTest, EndpointRefusesAnotherUsersConnection) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  auto first = SingleInstance::start(dir.path(), kId, message_for({"/p"}));
  ASSERT_TRUE(first);
  // Open the way for everybody, so only the peer check stands between.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(socket_file(), std::filesystem::perms::all);

  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ::strncpy(addr.sun_path, socket_file().c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    const std::string message = message_for({"/p"});
    (void)!::write(fd, message.data(), message.size());
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char ack;
    // Refused: the connection is closed (or reset) without an answer.
    ::_exit(::read(fd, &ack, 1) == 1 ? 5 : 0);
  }
  // The stranger's connection is taken off the queue and closed; nothing is handed out.
  int accepted = -1;
  for (int i = 0; i < 400 && accepted < 0; ++i) {
    accepted = first->accept_same_user();
    int status;
    if (::waitpid(child, &status, WNOHANG) == child) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      child = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(accepted, -1);
  if (accepted >= 0) ::close(accepted);
  if (child > 0) {
    int status;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST(InstanceRuntimeDir, PrivateFolderUnderTmpWithoutXdgRuntimeDir) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_value = saved ? saved : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string id = "org.example.qv-test-" + std::to_string(::getpid());
  const auto expected = std::filesystem::path("/tmp") / (id + "-" + std::to_string(::geteuid()));

  auto dir = instance_runtime_dir(id);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, expected);
  struct stat st {};
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder others may enter is refused rather than used.
  ::chmod(expected.c_str(), 0755);
  EXPECT_FALSE(instance_runtime_dir(id));
  std::filesystem::remove(expected);

  // A link planted in its place is refused as well.
  std::filesystem::create_directory_symlink("/tmp", expected);
  EXPECT_FALSE(instance_runtime_dir(id));
  std::filesystem::remove(expected);

  if (saved) ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
}

}  // namespace
}  // namespace qv
