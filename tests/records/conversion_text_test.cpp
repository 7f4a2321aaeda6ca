/*
 * Checks the error texts of record conversion: describe_unexpected names a JSON value's kind
 * together with its literal, and the other functions place that description, a field name or a
 * length into fixed sentences.
 */
#include "records/conversion_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qv {
namespace {

// Integers keep their full 64-bit range in either sign, and floats always show a fractional part
// (5.0, not 5). Strings are quoted with their escapes, while arrays and objects are named only as
// sequence and map, without their contents.
TEST(ConversionText, DescribesEveryKind) {
  struct Case {
    Json value;
    const char* text;
  } cases[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {5u, "integer `5`"},
      {-5, "integer `-5`"},
      {std::numeric_limits<std::uint64_t>::max(), "integer `18446744073709551615`"},
      {std::numeric_limits<std::int64_t>::min(), "integer `-9223372036854775808`"},
      {5.0, "floating point `5.0`"},
      {-0.25, "floating point `-0.25`"},
      {"x", R"(string "x")"},
      {"a\"b\\\n", R"(string "a\"b\\\n")"},
      {Json::array({1}), "sequence"},
      {Json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_unexpected(c.value), c.text) << c.value.dump();
}

TEST(ConversionText, Shapes) {
  EXPECT_EQ(invalid_type_text(Json("x"), kExpectString), R"(invalid type: string "x", expected a string)");
  EXPECT_EQ(invalid_type_text(Json(1.5), kExpectI64), "invalid type: floating point `1.5`, expected i64");
  // 9223372036854775808 is one above the i64 maximum, so the integer has the right kind but is out
  // of range: an invalid value, whereas 1.5 is an invalid type.
  EXPECT_EQ(invalid_value_text(Json(9223372036854775808u), kExpectI64),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(missing_field_text("password"), "missing field `password`");
  EXPECT_EQ(invalid_length_text(4, "struct UserInfo with 5 elements"),
            "invalid length 4, expected struct UserInfo with 5 elements");
  EXPECT_EQ(too_many_elements_text(7), "invalid length 7, expected fewer elements in array");
}

}  // namespace
}  // namespace qv
