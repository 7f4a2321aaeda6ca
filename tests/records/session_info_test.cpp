/*
 * Checks that a SessionInfo record can be read from either a JSON object or a JSON array, and is
 * written back with its keys always in field order. It also checks that a list of sessions is
 * written as a JSON array. Each case pairs input text with the outcome test::session gives for it.
 * As the expected values show, that outcome is either the record written back or the text of the
 * read error.
 */
#include "records/session_info.hpp"

#include <gtest/gtest.h>

#include "record_outcome.hpp"

namespace qv {
namespace {

// Unknown members such as "os" are dropped on write, and an absent is_current becomes false. id
// accepts the smallest i64 but rejects 5.0, "5" and one past the i64 maximum. When several
// required fields are missing, the error names the first one in field order: the fourth case lacks
// both device_name and created_at, and only device_name is reported.
TEST(SessionInfo, ReadsAndWritesSixMembers) {
  struct Case {
    const char* text;
    const char* outcome;
  } cases[] = {
      {R"({"is_current":true,"created_at":"c","last_seen":"l","ip_address":"10.0.0.1","device_name":"PC","id":3,"os":"w"})",
       R"({"id":3,"device_name":"PC","ip_address":"10.0.0.1","last_seen":"l","created_at":"c","is_current":true})"},
      {R"({"id":-9223372036854775808,"device_name":"","ip_address":"","last_seen":"","created_at":""})",
       R"({"id":-9223372036854775808,"device_name":"","ip_address":"","last_seen":"","created_at":"","is_current":false})"},
      {R"({"id":1,"device_name":"d","ip_address":"i","last_seen":"l"})", "missing field `created_at`"},
      {R"({"id":1,"ip_address":"i","last_seen":"l"})", "missing field `device_name`"},
      {R"({"id":5.0,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c"})",
       "invalid type: floating point `5.0`, expected i64"},
      {R"({"id":"5","device_name":"d","ip_address":"i","last_seen":"l","created_at":"c"})",
       R"(invalid type: string "5", expected i64)"},
      {R"({"id":9223372036854775808,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":1,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c","is_current":0})",
       "invalid type: integer `0`, expected a boolean"},
      {R"([1,"d","i","l"])", "invalid length 4, expected struct SessionInfo with 6 elements"},
      {R"([1,"d","i","l","c",false,0])", "invalid length 7, expected fewer elements in array"},
  };
  // Streaming c.text names the failing input in the test report.
  for (const auto& c : cases) EXPECT_EQ(test::session(c.text), c.outcome) << c.text;
}

TEST(SessionInfo, ListWriting) {
  EXPECT_EQ(serialize_session_list({}), "[]");
  SessionInfo first, second;
  first.id = 1;
  // The tab is written escaped as \t, as the expected output shows.
  first.device_name = "a\tb";
  second.id = 2;
  second.is_current = true;
  // Elements are joined by a bare comma, and fields left unset are written as empty strings and
  // false.
  EXPECT_EQ(serialize_session_list({first, second}),
            R"([{"id":1,"device_name":"a\tb","ip_address":"","last_seen":"","created_at":"","is_current":false},)"
            R"({"id":2,"device_name":"","ip_address":"","last_seen":"","created_at":"","is_current":true}])");
}

}  // namespace
}  // namespace qv
