/*
 * Checks the UTC RFC 3339 formatting: the time always ends in "+00:00", and a fraction appears
 * only when the nanoseconds are not zero. It then uses the fewest of 3, 6 or 9 digits that hold
 * them exactly, so 120 ms gives ".120", 500 µs needs ".000500" and 100000010 ns needs all nine.
 * The current time must match the same shape.
 */
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace qv {
namespace {

using namespace std::chrono;

TEST(ClockContract, FractionOnlyWhenNonZeroWithFewestOf369Digits) {
  // At second 59 of the minute, every added fraction stays below one second, so no case carries
  // into the next minute or day.
  const auto base = sys_days{year{2024} / February / 29} + hours{23} + minutes{59} + seconds{59};
  const struct {
    nanoseconds sub;
    const char* expected;
  } cases[] = {
      {nanoseconds{0}, "2024-02-29T23:59:59+00:00"},
      {milliseconds{1}, "2024-02-29T23:59:59.001+00:00"},
      {milliseconds{120}, "2024-02-29T23:59:59.120+00:00"},
      {microseconds{500}, "2024-02-29T23:59:59.000500+00:00"},
      {microseconds{123456}, "2024-02-29T23:59:59.123456+00:00"},
      {nanoseconds{1}, "2024-02-29T23:59:59.000000001+00:00"},
      {nanoseconds{999'999'999}, "2024-02-29T23:59:59.999999999+00:00"},
      {nanoseconds{100'000'010}, "2024-02-29T23:59:59.100000010+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339_utc(UtcNanoseconds{base + c.sub}), c.expected);
  }
  // A default UtcNanoseconds is the epoch itself, printed without a fraction.
  EXPECT_EQ(format_rfc3339_utc(UtcNanoseconds{}), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339_utc(UtcNanoseconds{sys_days{year{2031} / January / 2} + hours{3} + minutes{4} + seconds{5}}),
            "2031-01-02T03:04:05+00:00");
}

TEST(ClockContract, NowHasTheShape) {
  EXPECT_TRUE(std::regex_match(utc_now_rfc3339(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)")));
}

}  // namespace
}  // namespace qv
