#include "platform/termination_signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/posix/os_error.hpp"

namespace qv {
namespace {

constexpr std::array<int, 4> kSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// A byte no signal number takes: the wake-up of stop_waiting().
constexpr unsigned char kStopByte = 0;

// The one thing a signal handler can reach is process-wide: the pipe it writes to, -1 while
// no instance catches the signals.
std::atomic<int> g_signal_pipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_termination_signal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Non-blocking: a full pipe already holds a signal for wait() to find.
  (void)!::write(g_signal_pipe.load(), &byte, 1);
  errno = saved;
}

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

struct TerminationSignals::State {
  int read_fd = -1;
  int write_fd = -1;
  bool registered = false;  // g_signal_pipe is write_fd
  std::array<struct sigaction, kSignals.size()> earlier{};
  std::size_t installed = 0;
  struct sigaction earlier_pipe {};
  bool pipe_ignored = false;
  sigset_t earlier_mask{};
  bool blocked = false;

  ~State() {
    // A signal that came meanwhile reaches the handler below and is dropped with the pipe.
    if (blocked) ::pthread_sigmask(SIG_SETMASK, &earlier_mask, nullptr);
    for (std::size_t i = 0; i < installed; ++i) ::sigaction(kSignals[i], &earlier[i], nullptr);
    if (pipe_ignored) ::sigaction(SIGPIPE, &earlier_pipe, nullptr);
    if (registered) g_signal_pipe.store(-1);
    if (read_fd >= 0) ::close(read_fd);
    if (write_fd >= 0) ::close(write_fd);
  }
};

Expected<TerminationSignals, std::string> TerminationSignals::catch_signals() {
  auto state = std::make_unique<State>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(os_error(errno));
  state->read_fd = fds[0];
  state->write_fd = fds[1];
  if (::fcntl(state->write_fd, F_SETFL, O_NONBLOCK) != 0) return unexpected(os_error(errno));

  int expected = -1;
  if (!g_signal_pipe.compare_exchange_strong(expected, state->write_fd))
    return unexpected(std::string("termination signals are caught already"));
  state->registered = true;

  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the read in wait() returns, so that a sanitizer that defers handlers to
  // the end of a system call runs this one.
  action.sa_flags = 0;
  for (int signal : kSignals) {
    if (::sigaction(signal, &action, &state->earlier[state->installed]) != 0) return unexpected(os_error(errno));
    ++state->installed;
  }

  // A reader that went away must not end the process with what it started still running.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGPIPE, &ignore, &state->earlier_pipe) != 0) return unexpected(os_error(errno));
  state->pipe_ignored = true;

  // Blocked here and so in every thread started from now on: only a thread inside wait()
  // takes them, and no other thread's system call is ever interrupted by one.
  const sigset_t set = termination_set();
  if (int e = ::pthread_sigmask(SIG_BLOCK, &set, &state->earlier_mask)) return unexpected(os_error(e));
  state->blocked = true;
  return TerminationSignals(std::move(state));
}

TerminationSignals::TerminationSignals(std::unique_ptr<State> state) : state_(std::move(state)) {}
TerminationSignals::TerminationSignals(TerminationSignals&& other) noexcept = default;
TerminationSignals& TerminationSignals::operator=(TerminationSignals&& other) noexcept = default;
TerminationSignals::~TerminationSignals() = default;

std::optional<int> TerminationSignals::wait() {
  // Open to the signals while waiting: one still pending is taken at once.
  const sigset_t set = termination_set();
  sigset_t before;
  ::pthread_sigmask(SIG_UNBLOCK, &set, &before);
  std::optional<int> signal;
  for (;;) {
    unsigned char byte = kStopByte;
    const ssize_t n = ::read(state_->read_fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && byte != kStopByte) signal = byte;
    break;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return signal;
}

void TerminationSignals::stop_waiting() {
  const unsigned char byte = kStopByte;
  (void)!::write(state_->write_fd, &byte, 1);
}

}  // namespace qv
