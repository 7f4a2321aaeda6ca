#include "platform/process.hpp"
#include "platform/posix/os_error.hpp"
#include "platform/posix/process_native.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace qv {
namespace {

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void reaped(ChildProcess::Native& n, int status) noexcept {
  n.done = true;
  n.exit_status = exit_code_of(status);
}

// posix_spawn's attribute objects, destroyed on every path out of start().
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard streams on /dev/null; every other descriptor closed in the child, so
  // nothing of ours (sockets, files opened without O_CLOEXEC by a library) leaks into it.
  // Signals: an empty mask and default dispositions, whatever the spawning worker
  // thread blocks or the process ignores.
  int prepare() {
    if (!actions_ok_ || !attr_ok_) return ENOMEM;
    if (int e = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return e;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int e = posix_spawnattr_setsigmask(&attr_, &none)) return e;
    if (int e = posix_spawnattr_setsigdefault(&attr_, &all)) return e;
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

}  // namespace

Expected<ChildProcess, std::string> ChildProcess::start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args) {
  SpawnSetup setup;
  if (int e = setup.prepare()) return unexpected(os_error(e));

  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program_text.data());
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // glibc reports a failed exec (missing file, no permission) as the result here.
  if (int e = posix_spawn(&pid, program_text.c_str(), setup.actions(), setup.attr(), argv.data(), environ)) {
    return unexpected(os_error(e));
  }
  auto native = std::make_unique<Native>();
  native->pid = pid;
  return ChildProcess(std::move(native));
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    terminate();
    native_ = std::move(other.native_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { terminate(); }

Expected<ChildProcess::Status, std::string> ChildProcess::poll() {
  if (!native_) return unexpected(os_error(ECHILD));
  Native& n = *native_;
  if (n.done) {
    if (n.exit_status) return Status::Ended;
    return unexpected(os_error(ECHILD));
  }
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(n.pid, &status, WNOHANG);
    if (r == n.pid) {
      reaped(n, status);
      return Status::Ended;
    }
    if (r == 0) return Status::Running;
    if (errno == EINTR) continue;
    const int err = errno;
    // ECHILD: someone else reaped it; its pid may already belong to another process.
    if (err == ECHILD) n.done = true;
    return unexpected(os_error(err));
  }
}

void ChildProcess::terminate(std::chrono::milliseconds grace) noexcept {
  if (!native_ || native_->done) return;
  Native& n = *native_;
  // SIGTERM first so the engine can take down the routes and rules it installed.
  ::kill(n.pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    auto r = poll();
    if (n.done) return;
    if (!r) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(n.pid, SIGKILL);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(n.pid, &status, 0);
    if (r == n.pid) {
      reaped(n, status);
      return;
    }
    if (r == -1 && errno == EINTR) continue;
    n.done = true;
    return;
  }
}

}  // namespace qv
