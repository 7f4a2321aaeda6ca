// Set-Cookie texts and cookie dates.
#include <gtest/gtest.h>

#include <limits>

#include "api_client/cookie_parse.hpp"

namespace qv {
namespace {

using namespace std::chrono;

// Builds a UTC time point from calendar fields; the clock fields default to midnight.
CookieTime at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Two-digit years 70 to 99 become 19xx and 00 to 69 become 20xx, so "70" gives 1970 and "69" gives
// 2069. Delimiters before the first token are skipped, and non-digits after a number are ignored,
// so "1st" reads as day 1 and "00xyz" as second 0.
TEST(CookieDate, ReadsTheFormsServersSend) {
  struct Case {
    const char* text;
    CookieTime expected;
  } cases[] = {
      {"Wed, 21 Oct 2026 07:28:00 GMT", at(2026, 10, 21, 7, 28, 0)},
      {"Wednesday, 21-Oct-26 07:28:00 GMT", at(2026, 10, 21, 7, 28, 0)},  // RFC 850, two-digit year
      {"Wed Oct 21 07:28:00 2026", at(2026, 10, 21, 7, 28, 0)},           // asctime
      {"21 oct 1999 7:8:9", at(1999, 10, 21, 7, 8, 9)},                   // case, one-digit fields
      {"Thu, 01 Jan 70 00:00:00 GMT", at(1970, 1, 1)},                    // 70 -> 1970
      {"Fri, 31 Dec 69 23:59:59 GMT", at(2069, 12, 31, 23, 59, 59)},      // 69 -> 2069
      {"29 Feb 2024 12:00:00", at(2024, 2, 29, 12)},
      {"  ;; 1 Jan 1601 00:00:00 ;;", at(1601, 1, 1)},                    // delimiters around
      {"1st January 2030 10:00:00xyz", at(2030, 1, 1, 10)},               // trailing non-digits
  };
  for (const auto& c : cases) {
    auto t = parse_cookie_date(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(*t, c.expected) << c.text;
  }
}

// A date fails when the time, day, month or year is missing, when a field is out of range, when
// the date does not exist (30 Feb 2026) or falls before 1601, or when a time or year token has too
// many digits.
TEST(CookieDate, RejectsWhatTheAlgorithmRejects) {
  for (const char* text : {
           "",
           "Wed, 21 Oct 2026 GMT",             // no time
           "Wed, Oct 2026 07:28:00 GMT",       // no day
           "Wed, 21 2026 07:28:00 GMT",        // no month
           "Wed, 21 Oct 07:28:00 GMT",         // no year
           "32 Oct 2026 07:28:00",             // day out of range
           "0 Oct 2026 07:28:00",
           "21 Oct 1600 07:28:00",             // before 1601
           "21 Oct 2026 24:00:00",             // hour
           "21 Oct 2026 07:60:00",             // minute
           "21 Oct 2026 07:28:60",             // second
           "30 Feb 2026 07:28:00",             // no such date
           "21 Oct 2026 007:28:00",            // three-digit time field
           "21 Oct 20266 07:28:00",            // five-digit year
       }) {
    EXPECT_FALSE(parse_cookie_date(text)) << text;
  }
}

// The HTTP form zero-pads the day and the time fields and names the weekday, so 1601-01-01 comes
// out as a Monday. format_utc_time writes the ISO form that the cookie file's "AtUtc" uses.
TEST(HttpDate, WritesTheFixedForm) {
  EXPECT_EQ(format_http_date(at(2026, 10, 21, 7, 28, 0)), "Wed, 21 Oct 2026 07:28:00 GMT");
  EXPECT_EQ(format_http_date(at(1601, 1, 1)), "Mon, 01 Jan 1601 00:00:00 GMT");
  EXPECT_EQ(format_utc_time(at(2026, 10, 21, 7, 28, 0)), "2026-10-21T07:28:00Z");
}

// Fractional seconds are accepted and cut off, so .999 does not round up, but the dot needs at
// least one digit after it. Only a "T" separator and a trailing "Z" are accepted.
TEST(UtcTime, ReadsItsOwnFormAndToleratesFractions) {
  EXPECT_EQ(parse_utc_time("2026-10-21T07:28:00Z"), at(2026, 10, 21, 7, 28, 0));
  EXPECT_EQ(parse_utc_time("2026-10-21T07:28:00.999Z"), at(2026, 10, 21, 7, 28, 0));
  for (const char* bad : {"", "2026-10-21T07:28:00", "2026-10-21 07:28:00Z", "2026-02-30T00:00:00Z",
                          "2026-10-21T07:28:00+00:00", "2026-10-21T07:28:00.Z", "2026-10-21T25:00:00Z"})
    EXPECT_FALSE(parse_utc_time(bad)) << bad;
}

// Whitespace around the name, the value and each attribute is trimmed, but the inner space of "a
// b" stays. Attribute names and SameSite values are matched regardless of case. Domain is kept as
// received, and an unknown attribute is ignored.
TEST(SetCookie, ReadsNameValueAndEveryAttribute) {
  auto c = parse_set_cookie(
      " sid = a b ; Path=/api ; Domain=.Example.COM; Secure; HttpOnly; SameSite=lax; Partitioned; "
      "Max-Age=60; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Unknown=1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "sid");
  EXPECT_EQ(c->value, "a b");
  const CookieAttributes& a = c->attributes;
  EXPECT_EQ(a.path, "/api");
  EXPECT_EQ(a.domain, ".Example.COM");  // made a domain when stored
  EXPECT_TRUE(a.secure);
  EXPECT_TRUE(a.http_only);
  EXPECT_EQ(a.same_site, SameSite::Lax);
  EXPECT_TRUE(a.partitioned);
  EXPECT_EQ(a.max_age, 60);
  EXPECT_EQ(a.expires, at(2026, 10, 21, 7, 28, 0));
}

TEST(SetCookie, IgnoresTextsWithoutACookie) {
  // Rejected texts: empty, no '=', an empty name even after trimming, a CR, LF or DEL anywhere
  // (attributes included), and below a NUL in the middle.
  for (const char* text : {"", "novalue", "=v", " =v; Path=/", "a=b\r\nx: y", "a=\x7f", "a=b; Path=/\n"}) {
    EXPECT_FALSE(parse_set_cookie(text)) << text;
  }
  EXPECT_FALSE(parse_set_cookie(std::string_view("a=b\0c", 5)));
}

// A bad attribute value leaves that field unset but the cookie still parses. Max-Age needs digits
// with an optional leading minus, and an overflow saturates at the int64 maximum. An empty Domain
// and an unknown SameSite are ignored, while an empty Path is kept. Secure takes no value, so
// "secure=no" still sets it.
TEST(SetCookie, AttributeEdgeCases) {
  struct Case {
    const char* text;
    CookieAttributes expected;
  };
  // Builds the expected attributes as the defaults with one field changed by the given lambda.
  auto with = [](auto set) {
    CookieAttributes a;
    set(a);
    return a;
  };
  const Case cases[] = {
      {"a=b; Max-Age=abc", {}},
      {"a=b; Max-Age=+5", {}},
      {"a=b; Max-Age=-", {}},
      {"a=b; Max-Age=-5", with([](auto& a) { a.max_age = -5; })},
      {"a=b; Max-Age=0", with([](auto& a) { a.max_age = 0; })},
      {"a=b; Max-Age=99999999999999999999999", with([](auto& a) { a.max_age = std::numeric_limits<std::int64_t>::max(); })},
      {"a=b; Expires=garbage", {}},
      {"a=b; Domain=", {}},
      {"a=b; SameSite=Sideways", {}},
      {"a=b; Path=", with([](auto& a) { a.path = ""; })},
      {"a=b; path=/x; PATH=/y", with([](auto& a) { a.path = "/y"; })},  // the last one counts
      {"a=b; secure=no", with([](auto& a) { a.secure = true; })},
      {"a=b;;;", {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_set_cookie(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->attributes, c.expected) << c.text;
  }
}

// The value starts after the first '=' only, so later '=' signs belong to it, and "gone=" gives an
// empty value.
TEST(SetCookie, KeepsEqualsSignsInTheValue) {
  auto c = parse_set_cookie("token=abc==; Path=/");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->value, "abc==");
  auto empty = parse_set_cookie("gone=");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->value, "");
}

// format_set_cookie writes attributes in one fixed order whatever the input order was, and parsing
// that text gives back an equal cookie. A cookie without attributes is written as name=value
// alone.
TEST(SetCookie, WritesAttributesInTheFixedOrderAndReadsBackTheSame) {
  auto c = parse_set_cookie(
      "sid=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=60; Domain=example.com; Path=/; Secure; "
      "Partitioned; SameSite=None; HttpOnly");
  ASSERT_TRUE(c);
  const std::string text = format_set_cookie(*c);
  EXPECT_EQ(text,
            "sid=1; HttpOnly; SameSite=None; Partitioned; Secure; Path=/; Domain=example.com; Max-Age=60; "
            "Expires=Wed, 21 Oct 2026 07:28:00 GMT");
  EXPECT_EQ(parse_set_cookie(text), c);
  EXPECT_EQ(format_set_cookie(*parse_set_cookie("plain=v")), "plain=v");
}

}  // namespace
}  // namespace qv
