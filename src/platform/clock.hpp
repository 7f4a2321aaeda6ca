#pragma once
// The system clock as RFC 3339 text in UTC.
#include <chrono>
#include <string>

namespace qv {

using UtcNanoseconds = std::chrono::sys_time<std::chrono::nanoseconds>;

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00": the fraction only when it is not
// zero, with the fewest of 3, 6 or 9 digits that hold it exactly.
std::string format_rfc3339_utc(UtcNanoseconds time);

// The current time of the system clock.
std::string utc_now_rfc3339();

}  // namespace qv
