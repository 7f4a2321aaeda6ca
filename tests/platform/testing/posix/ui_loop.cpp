/*
 * Runs GLib's default main context without blocking until a condition holds or the time limit
 * passes.
 */
#include "platform/testing/ui_loop.hpp"

#include <glib.h>

#include <thread>

namespace qv::testing {

bool pump_ui_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    // A FALSE iteration dispatched nothing, so a 2 ms sleep keeps an idle wait from spinning the
    // processor.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void pump_ui_for(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  pump_ui_until([&] { return std::chrono::steady_clock::now() >= until; }, duration + std::chrono::seconds(1));
}

}  // namespace qv::testing
