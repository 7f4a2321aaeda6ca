// The driver's signal facility in-process: a signal, also one that came before the wait, or
// a stop ends the wait; one instance at a time.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "platform/termination_signals.hpp"

namespace qv {
namespace {

TEST(TerminationSignals, ASignalOrAStopEndsTheWait) {
  for (int round = 0; round < 2; ++round) {  // the second after the first gave them back
    SCOPED_TRACE(round);
    auto signals = TerminationSignals::catch_signals();
    ASSERT_TRUE(signals) << signals.error();
    EXPECT_FALSE(TerminationSignals::catch_signals());

    ASSERT_EQ(::raise(SIGHUP), 0);  // held for this thread until it waits
    EXPECT_EQ(signals->wait(), SIGHUP);
    std::thread stopper([&] { signals->stop_waiting(); });
    EXPECT_EQ(signals->wait(), std::nullopt);
    stopper.join();
  }
}

}  // namespace
}  // namespace qv
