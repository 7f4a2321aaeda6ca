#include "platform/process.hpp"
#include "platform/posix/os_error.hpp"
#include "platform/posix/process_native.hpp"
#include "platform/posix/unique_fd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

int exit_code_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return 128 + info.si_status;  // CLD_KILLED, CLD_DUMPED
}

[[noreturn]] void report_and_exit(int report, int error) {
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// In the child between fork and exec: async-signal-safe calls only. The child leads a
// process group of its own, so that it is ended together with whatever it starts; it is
// killed when the thread that started it ends, which for the engine (started on a thread
// kept for the process's life) is when the client ends, however it ends. Standard streams
// on /dev/null, every other descriptor closed, an empty signal mask and default handling of
// every signal. A failure is reported through `report` as the errno value.
[[noreturn]] void become_child(const char* program, char* const* argv, pid_t parent, int report) {
  auto fail = [&report](int error) { report_and_exit(report, error); };
  // Above the standard streams, which are replaced below.
  if (report < 3 && (report = ::fcntl(report, F_DUPFD_CLOEXEC, 3)) < 0) ::_exit(127);
  if (::setpgid(0, 0) != 0) fail(errno);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  // The client may have ended before the line above took effect.
  if (::getppid() != parent) ::_exit(127);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) (void)::sigaction(signal, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail(errno);
  const int null_in = ::open("/dev/null", O_RDONLY);
  const int null_out = ::open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0) fail(errno);
  if (::dup2(null_in, 0) < 0 || ::dup2(null_out, 1) < 0 || ::dup2(null_out, 2) < 0) fail(errno);
  // Everything above 2 goes but the report pipe, which closes itself on exec.
  for (int fd = 3; fd < report; ++fd) (void)::close(fd);
  ::closefrom(report + 1);
  ::execve(program, argv, environ);
  report_and_exit(report, errno);
}

// Reads the child's report: 0 once exec succeeded (the pipe closed), else its errno.
int read_report(int fd) {
  int error = 0;
  std::size_t got = 0;
  while (got < sizeof error) {
    const ssize_t n = ::read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == sizeof error ? error : 0;
}

void reap(ChildProcess::Native& n) noexcept {
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(n.pid, &status, 0);
    if (r == n.pid) {
      n.exit_status = exit_code_of(status);
      break;
    }
    if (r == -1 && errno == EINTR) continue;
    break;
  }
  n.done = true;
}

}  // namespace

Expected<ChildProcess, std::string> ChildProcess::start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args) {
  // Everything the child needs is ready before the fork: it may not allocate.
  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program_text.data());
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return unexpected(os_error(errno));
  UniqueFd report_read{pipe_fds[0]}, report_write{pipe_fds[1]};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return unexpected(os_error(errno));
  if (pid == 0) become_child(program_text.c_str(), argv.data(), parent, report_write.get());
  report_write.reset();
  // Also here, so that the group exists whichever side runs first.
  (void)::setpgid(pid, pid);

  auto native = std::make_unique<Native>();
  native->pid = pid;
  if (const int error = read_report(report_read.get())) {
    reap(*native);
    return unexpected(os_error(error));
  }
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
  if (n.done || n.ended) {
    if (n.exit_status) return Status::Ended;
    return unexpected(os_error(ECHILD));
  }
  for (;;) {
    // Not reaped: while it is a zombie its id, and so its group's, cannot be taken by
    // another process, and terminate() can still end what is left of the group.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(n.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == 0) return Status::Running;
      n.ended = true;
      n.exit_status = exit_code_of(info);
      return Status::Ended;
    }
    if (errno == EINTR) continue;
    const int err = errno;
    // ECHILD: someone else reaped it; its id may already belong to another process.
    if (err == ECHILD) n.done = true;
    return unexpected(os_error(err));
  }
}

void ChildProcess::terminate(std::chrono::milliseconds grace) noexcept {
  if (!native_ || native_->done) return;
  Native& n = *native_;
  if (!n.ended) {
    // SIGTERM first so the engine can take down the routes and rules it installed.
    ::kill(-n.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
      auto r = poll();
      if (n.ended || n.done || !r) break;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (n.done) return;
  }
  // The leader is still alive or not yet reaped, so the group is still ours: whatever of it
  // is left ends now.
  ::kill(-n.pid, SIGKILL);
  reap(n);
}

}  // namespace qv
