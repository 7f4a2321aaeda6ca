#pragma once
// Requests from outside to end the process: SIGTERM, SIGINT, SIGHUP and SIGQUIT on POSIX; on
// Windows the console's Ctrl-C, Ctrl-Break and close (log-off, shut-down) events, reported
// as SIGINT, SIGBREAK and SIGTERM. While a TerminationSignals lives they no longer end the
// process at once: the first is reported by wait(), so the program can stop what it
// started before it exits (after a close event the system allows it a few seconds). Nor
// does a write to a pipe whose reader went away (SIGPIPE on POSIX): that write fails with
// an error instead.
#include <memory>
#include <optional>
#include <string>

#include "util/expected.hpp"

namespace qv {

class TerminationSignals {
 public:
  // Starts catching them. Call it before any other thread starts: from then on they reach
  // only a thread inside wait(), and interrupt no other thread's work. One instance at a
  // time per process; the error is the operating system's text, or says that another
  // instance catches them already.
  static Expected<TerminationSignals, std::string> catch_signals();

  TerminationSignals(TerminationSignals&& other) noexcept;
  TerminationSignals& operator=(TerminationSignals&& other) noexcept;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;
  ~TerminationSignals();  // their earlier handling comes back (on the thread that caught them)

  // Blocks until one arrives (its signal number) or stop_waiting() is called (nullopt);
  // whichever came first. A signal that arrived before the call counts.
  std::optional<int> wait();
  // Ends the current or the next wait() with nullopt; safe from any thread.
  void stop_waiting();

 private:
  struct State;
  explicit TerminationSignals(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qv
