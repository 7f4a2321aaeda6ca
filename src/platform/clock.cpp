/*
 * Splits a nanosecond UTC time into a calendar date and a time of day with <chrono> and prints
 * them. It then adds the shortest of 3, 6 or 9 fraction digits that hold the nanoseconds exactly.
 */
#include "platform/clock.hpp"

#include <cstdio>

namespace qv {

std::string format_rfc3339_utc(UtcNanoseconds time) {
  using namespace std::chrono;
  // floor, not a cast, keeps times before 1970 on the right day: one nanosecond before the epoch
  // lands on 1969-12-31 at 23:59:59.999999999.
  const auto day = floor<days>(time);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<seconds>(time - day)};
  const auto nanos = (time - floor<seconds>(time)).count();

  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                        static_cast<int>(hms.seconds().count()));
  std::string out(buf, static_cast<std::size_t>(n));
  if (nanos != 0) {
    // 250,000,000 ns prints .250, and 1,500,000 ns prints .001500.
    if (nanos % 1'000'000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    } else if (nanos % 1'000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(nanos / 1'000));
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += "+00:00";
  return out;
}

std::string utc_now_rfc3339() {
  return format_rfc3339_utc(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

}  // namespace qv
