/*
 * Pumps the thread's message queue until a condition holds or the time limit passes, waiting at
 * most 2 ms whenever the queue is empty.
 */
#include "platform/testing/ui_loop.hpp"

#include <windows.h>

namespace qv::testing {

bool pump_ui_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    // PeekMessageW also delivers what other threads and processes send (SendMessageW).
    MSG message;
    bool dispatched = false;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      dispatched = true;
    }
    // Nothing was dispatched, so wait up to 2 ms for input instead of spinning;
    // MWMO_INPUTAVAILABLE wakes even for input already in the queue.
    if (!dispatched) ::MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

void pump_ui_for(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  pump_ui_until([&] { return std::chrono::steady_clock::now() >= until; }, duration + std::chrono::seconds(1));
}

}  // namespace qv::testing
