#include "platform/termination_signals.hpp"

#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/windows/system_text.hpp"

namespace qv {
namespace {

// Console events are numbered as the C runtime numbers its signals, so that a program
// that reports 128 + the number reads the same for Ctrl-C on both systems.
std::optional<int> signal_number(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGTERM;
    default:
      return std::nullopt;
  }
}

bool ends_when_handled(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Signals held for wait() beyond this many are dropped: one already waits to be taken.
constexpr std::size_t kMaxHeldSignals = 8;

// What the console's handler routine reaches: it takes no context, so this is
// process-wide. Never destroyed, as a handler call may still run while the process ends.
struct Hub {
  std::mutex mutex;
  std::condition_variable changed;
  bool catching = false;
  // Signals (a number) and stops (none) not yet taken by wait(), oldest first.
  std::deque<std::optional<int>> events;
  std::size_t held_signals = 0;
};

Hub& hub() {
  static Hub* const instance = new Hub;
  return *instance;
}

// Runs on a thread the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
  const std::optional<int> number = signal_number(event);
  if (!number) return FALSE;
  Hub& h = hub();
  std::unique_lock lock(h.mutex);
  if (!h.catching) return FALSE;
  if (h.held_signals < kMaxHeldSignals) {
    h.events.emplace_back(*number);
    ++h.held_signals;
    h.changed.notify_all();
  }
  if (!ends_when_handled(event)) return TRUE;
  // The system ends the process as soon as a close, log-off or shut-down handler returns:
  // hold on until the program has exited, or until it no longer catches them and the
  // earlier handling goes on.
  h.changed.wait(lock, [&] { return !h.catching; });
  return FALSE;
}

}  // namespace

struct TerminationSignals::State {
  bool installed = false;

  ~State() {
    if (!installed) return;
    // First release a handler that holds on for a close event: the system calls handlers
    // under the lock that removing one needs.
    Hub& h = hub();
    {
      std::lock_guard lock(h.mutex);
      h.catching = false;
      h.events.clear();
      h.held_signals = 0;
      h.changed.notify_all();
    }
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
  }
};

Expected<TerminationSignals, std::string> TerminationSignals::catch_signals() {
  auto state = std::make_unique<State>();
  Hub& h = hub();
  {
    std::lock_guard lock(h.mutex);
    if (h.catching) return unexpected(std::string("termination signals are caught already"));
    h.catching = true;
    h.events.clear();
    h.held_signals = 0;
  }
  state->installed = true;
  if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
    const DWORD error = ::GetLastError();
    state->installed = false;
    std::lock_guard lock(h.mutex);
    h.catching = false;
    return unexpected(system_error_text(error));
  }
  return TerminationSignals(std::move(state));
}

TerminationSignals::TerminationSignals(std::unique_ptr<State> state) : state_(std::move(state)) {}
TerminationSignals::TerminationSignals(TerminationSignals&& other) noexcept = default;
TerminationSignals& TerminationSignals::operator=(TerminationSignals&& other) noexcept = default;
TerminationSignals::~TerminationSignals() = default;

std::optional<int> TerminationSignals::wait() {
  Hub& h = hub();
  std::unique_lock lock(h.mutex);
  h.changed.wait(lock, [&] { return !h.events.empty(); });
  const std::optional<int> event = h.events.front();
  h.events.pop_front();
  if (event) --h.held_signals;
  return event;
}

void TerminationSignals::stop_waiting() {
  Hub& h = hub();
  std::lock_guard lock(h.mutex);
  h.events.emplace_back(std::nullopt);
  h.changed.notify_all();
}

}  // namespace qv
