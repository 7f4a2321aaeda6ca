// The POSIX single-instance guard: the lock file and socket in the runtime folder, peers
// of other users, and what any local process of the same user can throw at the socket.
#include "platform/single_instance.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "platform/posix/handover_endpoint.hpp"
#include "platform/posix/handover_wire.hpp"
#include "platform/posix/runtime_dir.hpp"
#include "platform/posix/unique_fd.hpp"
#include "platform/testing/ui_loop.hpp"
#include "platform/testing/user_sandbox.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Role = SingleInstance::Role;
using testing::pump_ui_until;

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

UniqueFd connect_to(const std::filesystem::path& path) {
  UniqueFd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  const sockaddr_un addr = address_of(path);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return {};
  return fd;
}

// 1: the running instance answered; 0: it closed the connection unanswered; -1: nothing
// within `limit`.
int answer_of(int fd, std::chrono::milliseconds limit = 10s) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return -1;
  char ack;
  const ssize_t n = ::recv(fd, &ack, 1, 0);
  return n == 1 ? 1 : n == 0 ? 0 : -1;
}

bool closed_by_peer(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

int open_descriptors() {
  int n = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
  ::closedir(dir);
  return n - 1;  // the listing's own
}

class PosixSingleInstance : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return instance_runtime_dir(user.identifier()).value(); }
  std::filesystem::path lock_file() const { return dir() / (user.identifier() + "-sim"); }
  std::filesystem::path socket_file() const { return dir() / (user.identifier() + "-siw"); }

  // The first instance, listening; it counts what it is handed.
  void start_first() {
    ASSERT_EQ(first.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
    ASSERT_TRUE(first.listen([this](Handover h) { received.push_back(std::move(h)); }));
  }

  // Runs `peer` on a thread of its own while the UI loop runs.
  template <class F>
  auto beside_the_loop(F peer) {
    auto done = std::async(std::launch::async, std::move(peer));
    EXPECT_TRUE(pump_ui_until([&] { return done.wait_for(0s) == std::future_status::ready; }));
    return done.get();
  }

  Role second_start(const Handover& message) {
    return beside_the_loop([&] {
      SingleInstance instance;
      return instance.start(user.identifier(), message).value();
    });
  }

  testing::UserSandbox user;
  SingleInstance first;
  std::vector<Handover> received;
};

TEST_F(PosixSingleInstance, LockWithoutALiveEndpointMeansAnOrdinaryInstance) {
  // Another instance holds the lock and has no endpoint yet.
  UniqueFd holder{::open(lock_file().c_str(), O_RDWR | O_CREAT, 0600)};
  ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
  SingleInstance start;
  auto role = start.start(user.identifier(), {"/w", {"/p"}});
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, Role::Ordinary);
  EXPECT_FALSE(start.listen([](Handover) {}));
  EXPECT_FALSE(std::filesystem::exists(socket_file()));

  // An ordinary instance leaves the others' files alone when it ends.
  start.release();
  EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

TEST_F(PosixSingleInstance, EndpointLeftByADeadInstanceIsReplaced) {
  // A socket file that nobody listens on, and no lock holder.
  {
    UniqueFd stale{::socket(AF_UNIX, SOCK_STREAM, 0)};
    const sockaddr_un addr = address_of(socket_file());
    ASSERT_EQ(::bind(stale.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  }
  start_first();
  EXPECT_EQ(second_start({"/w", {"/p"}}), Role::HandedOver);
  EXPECT_EQ(received.size(), 1u);
  first.release();
  EXPECT_FALSE(std::filesystem::exists(socket_file()));

  // Once released, the next start is the first instance again.
  SingleInstance next;
  EXPECT_EQ(next.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
}

TEST_F(PosixSingleInstance, EndpointRefusesAnotherUsersConnection) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  start_first();
  // Open the way for everybody, so only the peer check stands between.
  const auto socket = socket_file();
  std::filesystem::permissions(socket.parent_path(), std::filesystem::perms::all);
  std::filesystem::permissions(socket, std::filesystem::perms::all);

  const std::string message = frame_handover(kHandoverMessageId, encode_handover_text({"/w", {"/p"}}));
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    UniqueFd fd = connect_to(socket);
    if (!fd) ::_exit(4);
    // The endpoint may already have closed it: no SIGPIPE for that.
    (void)!::send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
    // Refused: the connection is closed (or reset) without an answer.
    ::_exit(answer_of(fd.get()) == 1 ? 5 : 0);
  }
  int status = 0;
  ASSERT_TRUE(pump_ui_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(received.empty());  // nothing was handed out
}

// Without a private $XDG_RUNTIME_DIR the folder under /tmp is used while it is this user's
// own and private; whatever else holds that name (another user's folder, one others may
// enter, a link) sends the instance to a folder in the user's own data folder, which no
// other user can create.
TEST(InstanceRuntimeDir, FallsBackWhenTheFolderUnderTmpIsNotPrivate) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_value = saved ? saved : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  testing::UserSandbox sandbox;  // a data folder of the test's own
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string id = sandbox.identifier();
  const auto shared = std::filesystem::path("/tmp") / (id + "-" + std::to_string(::geteuid()));
  const auto fallback = sandbox.local_data() / id / "instance";
  const struct {
    const char* what;
    std::function<bool()> squat;  // false: cannot be arranged here
    bool falls_back;
  } cases[] = {
      {"nothing there", [] { return true; }, false},
      {"a folder others may enter", [&] { return ::mkdir(shared.c_str(), 0755) == 0 && ::chmod(shared.c_str(), 0755) == 0; }, true},
      {"a link", [&] { std::filesystem::create_directory_symlink("/tmp", shared); return true; }, true},
      {"another user's folder",
       [&] { return ::geteuid() == 0 && ::mkdir(shared.c_str(), 0700) == 0 && ::chown(shared.c_str(), 65534, 65534) == 0; },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(shared);  // a link goes, not what it points at
    std::filesystem::remove_all(sandbox.local_data() / id);
    if (!c.squat()) continue;

    auto dir = instance_runtime_dir(id);
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, c.falls_back ? fallback : shared);
    struct stat st {};
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The instance starts and listens there instead of failing.
    SingleInstance instance;
    auto role = instance.start(id, Handover{"/w", {"/p"}});
    ASSERT_TRUE(role) << role.error();
    EXPECT_EQ(*role, Role::First);
    auto listening = instance.listen([](Handover) {});
    EXPECT_TRUE(listening) << listening.error();
    instance.release();
  }
  std::filesystem::remove_all(shared);  // a link goes, not what it points at

  // The fallback is held to the same rule.
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  std::filesystem::remove_all(sandbox.local_data() / id);
  std::filesystem::create_directories(fallback);
  ::chmod(fallback.c_str(), 0755);
  EXPECT_FALSE(instance_runtime_dir(id));
  std::filesystem::remove_all(shared);  // a link goes, not what it points at

  if (saved) ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
}

// Whatever a peer sends that is not one whole hand-over is dropped without an answer and
// reaches nobody; a whole one under another identifier is answered and ignored. The
// endpoint goes on serving.
TEST_F(PosixSingleInstance, MalformedHandOversAreDroppedAndTheNextIsServed) {
  start_first();
  const std::string text = encode_handover_text({"/w", {"/p"}});
  std::string oversized = frame_handover(kHandoverMessageId, "").substr(0, 4);
  const std::uint32_t too_long = kMaxHandoverBytes + 1;
  oversized.append(reinterpret_cast<const char*>(&too_long), 4);
  const struct {
    const char* what;
    std::string bytes;
    bool close_write;
    int answer;
    std::size_t delivered;
  } cases[] = {
      {"another identifier", frame_handover(7, text), true, 1, 0},
      {"longer than the limit", oversized + "xxxx", false, 0, 0},
      {"ends inside the header", "\x06\x06", true, 0, 0},
      {"ends inside the data", frame_handover(kHandoverMessageId, text).substr(0, 12), true, 0, 0},
      {"more after a whole message", frame_handover(kHandoverMessageId, text) + "more", true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    received.clear();
    const int answer = beside_the_loop([&] {
      UniqueFd fd = connect_to(socket_file());
      (void)!::send(fd.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
      if (c.close_write) ::shutdown(fd.get(), SHUT_WR);
      return answer_of(fd.get());
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(received.size(), c.delivered);
  }
  received.clear();
  EXPECT_EQ(second_start({"/w", {"/p", "after"}}), Role::HandedOver);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.back(), "after");
}

// Hundreds of connections that send nothing (any process of the user may open them) hold
// no more than a few descriptors of the running instance, are all dropped soon, and a
// real second start among them is served.
TEST_F(PosixSingleInstance, IdleConnectionsAreCappedAndARealStartIsServed) {
  start_first();
  const int baseline = open_descriptors();
  constexpr int kIdle = 300;
  std::vector<UniqueFd> idle;
  beside_the_loop([&] {
    for (int i = 0; i < kIdle; ++i) idle.push_back(connect_to(socket_file()));
    return 0;
  });
  ASSERT_EQ(idle.size(), static_cast<std::size_t>(kIdle));
  EXPECT_LE(open_descriptors() - baseline - kIdle, static_cast<int>(kMaxPendingHandovers));

  EXPECT_EQ(second_start({"/real", {"/p"}}), Role::HandedOver);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, "/real");

  EXPECT_TRUE(pump_ui_until(
      [&] { return std::all_of(idle.begin(), idle.end(), [](const UniqueFd& fd) { return closed_by_peer(fd.get()); }); },
      kHandoverDeadline + 10s));
  EXPECT_EQ(open_descriptors() - baseline - kIdle, 0);
}

TEST_F(PosixSingleInstance, AConnectionThatSendsNothingIsDroppedAfterTheDeadline) {
  start_first();
  const auto started = std::chrono::steady_clock::now();
  const int answer = beside_the_loop([&] {
    UniqueFd fd = connect_to(socket_file());
    return answer_of(fd.get(), kHandoverDeadline + 10s);
  });
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answer, 0);
  EXPECT_GE(waited, kHandoverDeadline - 100ms);
  EXPECT_TRUE(received.empty());
}

// Out of descriptors, accepting fails while the socket stays readable; the loop must not
// spin on it, and serves again once descriptors are free.
TEST_F(PosixSingleInstance, RunningOutOfDescriptorsDoesNotSpin) {
  start_first();
  std::vector<UniqueFd> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(connect_to(socket_file()));  // queued, not yet accepted

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int next_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(next_free, 0);
  ::close(next_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(next_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

  const guint waker = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  int dispatches = 0;
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, TRUE);
    ++dispatches;
  }
  g_source_remove(waker);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_LT(dispatches, 200);

  EXPECT_EQ(second_start({"/later", {"/p"}}), Role::HandedOver);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, "/later");
}

}  // namespace
}  // namespace qv
