/*
 * Reads the realtime clock as seconds plus nanoseconds and formats it as RFC 3339 UTC.
 */
#include "platform/clock.hpp"

#include <time.h>

namespace qv {

std::string utc_now_rfc3339() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const UtcNanoseconds now{std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)};
  return format_rfc3339_utc(now);
}

}  // namespace qv
