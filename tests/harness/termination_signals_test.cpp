// The driver's signal facility in-process: a signal, also one that came before the wait, or
// a stop ends the wait; one instance at a time. Built for both systems.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <thread>

#include "platform/termination_signals.hpp"

namespace qv {
namespace {

// Asks for this process's end as from outside, and gives the number wait() then reports.
// Windows has no way to do that from inside a process without a console (as under Wine
// without a display); there the driver suite sends the process Ctrl-C from outside.
std::optional<int> request_own_end() {
#ifdef _WIN32
  return std::nullopt;
#else
  if (std::raise(SIGHUP) != 0) return std::nullopt;
  return SIGHUP;
#endif
}

TEST(TerminationSignals, ASignalOrAStopEndsTheWait) {
  for (int round = 0; round < 2; ++round) {  // the second after the first gave them back
    SCOPED_TRACE(round);
    auto signals = TerminationSignals::catch_signals();
    ASSERT_TRUE(signals) << signals.error();
    EXPECT_FALSE(TerminationSignals::catch_signals());

    if (const auto requested = request_own_end()) {
      EXPECT_EQ(signals->wait(), *requested);  // held until it waits
    }
    std::thread stopper([&] { signals->stop_waiting(); });
    EXPECT_EQ(signals->wait(), std::nullopt);
    stopper.join();
    // A stop that came before the wait counts as well.
    signals->stop_waiting();
    EXPECT_EQ(signals->wait(), std::nullopt);
  }
}

}  // namespace
}  // namespace qv
