#pragma once
// Runs the test thread's UI loop, the one that delivers single-instance hand-overs: GLib's
// default main context on POSIX, the thread's message queue on Windows.
#include <chrono>
#include <functional>

namespace qv::testing {

// Dispatches events until `done` holds or `limit` passes; answers done().
bool pump_ui_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Dispatches events for `duration`.
void pump_ui_for(std::chrono::milliseconds duration);

}  // namespace qv::testing
