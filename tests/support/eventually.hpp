#pragma once
// Polls a condition until it holds or a generous limit passes: CI machines may be slow
// and loaded, so tests wait for outcomes instead of sleeping a fixed time.
#include <chrono>
#include <thread>

namespace qv::testing {

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(60),
                std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace qv::testing
