#include "json/json.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(ReadJson, NumberKinds) {
  struct Case {
    const char* text;
    Json::value_t kind;
  } cases[] = {
      {"5", Json::value_t::number_unsigned},
      {"-1", Json::value_t::number_integer},
      {"5.0", Json::value_t::number_float},
      {"1e2", Json::value_t::number_float},
      {"18446744073709551615", Json::value_t::number_unsigned},
      {"18446744073709551616", Json::value_t::number_float},
      {"-9223372036854775808", Json::value_t::number_integer},
      {"-9223372036854775809", Json::value_t::number_float},
  };
  for (const auto& c : cases) {
    auto v = read_json(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->type(), c.kind) << c.text;
  }
}

TEST(ReadJson, AcceptsAndRejects) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"{}\n", true},       {" \t\r\n[1] ", true},   {"  ", false},          {"{}x", false},
      {"", false},          {"\f{}", false},          {nested(127), true},   {nested(128), false},
      {"\xEF\xBB\xBF{}", false},  {"{\"a\":1,}", false}, {"[1 2]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(read_json(c.text)), c.ok) << c.text;
}

TEST(ReadJson, ErrorTextEndsWithPosition) {
  auto v = read_json("{\n  \"a\": x}");
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().find(" at line 2 column "), std::string::npos) << v.error();
  auto deep = read_json(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
}

TEST(ReadJson, RepeatedKeyKeepsLaterAndKeysAreByteOrdered) {
  auto v = read_json(R"({"b":1,"a":2,"b":3,"B":4})");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_json(*v), R"({"B":4,"a":2,"b":3})");
}

// A float beyond the double range is a read failure, never an exception out of read_json.
TEST(ReadJson, NumberBeyondDoubleRangeFails) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1e400", "number out of range at line 1 column 5"},
      {"[1,\n -1e400]", "number out of range at line 2 column 7"},
      {R"({"used_traffic_gb":1e999})", "number out of range at line 1 column 24"},
  };
  for (const auto& c : cases) {
    auto v = read_json(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
  auto tiny = read_json("1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->get<double>(), 0.0);
}

TEST(LossyUtf8, ReplacesMaximalSubparts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "abc"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                       // truncated 3-byte sequence: one U+FFFD
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out);
  auto v = read_json("\"a\xFFz\"");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->get<std::string>(), "a\xEF\xBF\xBDz");
}

TEST(JsonString, Escapes) {
  std::string out;
  append_json_string(out, std::string("q\"b\\\b\t\n\f\r\x01\x1f\x7f\xD0\xB6", 14));
  EXPECT_EQ(out, "\"q\\\"b\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xD0\xB6\"");
}

TEST(JsonDouble, ShortestRoundTrip) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {{12, "12.0"}, {0, "0.0"}, {12.345, "12.345"}, {0.1, "0.1"}, {100000, "100000.0"},
               {-3.5, "-3.5"}, {1e300, "1e+300"}, {std::numeric_limits<double>::infinity(), "null"}};
  for (const auto& c : cases) {
    std::string out;
    append_json_double(out, c.d);
    EXPECT_EQ(out, c.text);
  }
}

TEST(WriteJson, PrettyForm) {
  Json doc = {{"b", {{"x", true}}}, {"a", Json::array({1, "s"})}};
  EXPECT_EQ(write_json_pretty(doc), "{\n  \"a\": [\n    1,\n    \"s\"\n  ],\n  \"b\": {\n    \"x\": true\n  }\n}");
}

}  // namespace
}  // namespace qv
