/*
 * Checks the qv JSON reader and writers against exact expectations. read_json gives a value or an
 * error text ending in " at line L column C", while parse_json reports size refusals through its
 * too_many_values flag. Invalid UTF-8 is repaired the way lossy_utf8 repairs it before any
 * reading, so several cases compare read results with lossy_utf8 output and place error columns in
 * the repaired bytes. The helpers nested and mixed build bracket texts of a chosen depth to probe
 * the nesting limit. The writers append_json_string, append_json_double, write_json and
 * write_json_pretty are checked by exact text or by reading their output back.
 */
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// Gives `levels` opening brackets, then as many closing ones: nested(3) is "[[[]]]", an array
// `levels` deep.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Integers that fit an unsigned 64-bit value read as unsigned, and negatives that fit a signed one
// read as signed. One past either bound (the uint64 maximum plus one, the int64 minimum minus
// one), any fraction or exponent, and a bare -0 all read as float.
TEST(ReadJson, NumberKinds) {
  struct Case {
    const char* text;
    Json::value_t kind;
  } cases[] = {
      {"5", Json::value_t::number_unsigned},
      {"-1", Json::value_t::number_integer},
      {"0", Json::value_t::number_unsigned},
      {"-0", Json::value_t::number_float},
      {"[-0]", Json::value_t::array},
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
  // -0 is not below zero: a float, and it keeps its sign.
  auto minus_zero = read_json(R"({"port":-0})");
  ASSERT_TRUE(minus_zero);
  EXPECT_TRUE(minus_zero->at("port").is_number_float());
  EXPECT_TRUE(std::signbit(minus_zero->at("port").get<double>()));
}

// Only space, tab, line feed and carriage return may stand around the value: a NUL byte
// ends nothing, wherever it stands.
TEST(ReadJson, NulByteIsNotTheEnd) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"has_subscription\":true}\0garbage"s, "unexpected NUL byte; expected end of input at line 1 column 26"},
      {"{\"detail\":\"x\"}\0<html>"s, "unexpected NUL byte; expected end of input at line 1 column 15"},
      {"{}\n \0"s, "unexpected NUL byte; expected end of input at line 2 column 2"},
      {"{}\0"s, "unexpected NUL byte; expected end of input at line 1 column 3"},
      {"5\0"s, "unexpected NUL byte; expected end of input at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto v = read_json(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error);
  }
  // A NUL before, inside or after a value is refused too, also when the text needs UTF-8 repair;
  // the size, not the text, is printed, since the text stops showing at its NUL.
  for (const std::string& text : {"\0{}"s, "{\0}"s, "[\"a\0\"]"s, "[1,\0]"s, "\0"s, "\"\xFF\"\0"s}) {
    EXPECT_FALSE(read_json(text)) << text.size();
  }
}

// Each value costs the reader far more than its text: past kMaxJsonValues the text is
// refused as too big, told apart from a malformed one, before the values are held.
TEST(ReadJson, ValuesAreBounded) {
  // Builds "[e,e,...]" with n copies of `element`, so the whole document holds n + 1 values
  // counting the outer array.
  auto elements = [](std::size_t n, std::string_view element) {
    std::string text = "[";
    for (std::size_t i = 0; i < n; ++i) {
      if (i != 0) text += ',';
      text += element;
    }
    return text + "]";
  };
  for (std::string_view element : {"{}", "0", "[]", "\"\"", "null"}) {
    // kMaxJsonValues - 1 elements plus the array make exactly kMaxJsonValues values and must fit;
    // one element more must be refused as too many, whatever the element's kind.
    auto fits = parse_json(elements(kMaxJsonValues - 1, element));
    ASSERT_TRUE(fits) << element;
    EXPECT_EQ(fits->size(), kMaxJsonValues - 1);
    auto over = parse_json(elements(kMaxJsonValues, element));
    ASSERT_FALSE(over) << element;
    EXPECT_TRUE(over.error().too_many_values);
  }
  std::string members = "{";
  // kMaxJsonValues members, each with an empty object, inside one outer object: an object must be
  // bounded as well as an array.
  for (std::size_t i = 0; i < kMaxJsonValues; ++i) members += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":{}";
  auto over = parse_json(members + "}");
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().too_many_values);
  // With invalid UTF-8 in it, too: the repaired text is not read a second time.
  auto repaired = parse_json(elements(kMaxJsonValues, "\"\xFF\""));
  ASSERT_FALSE(repaired);
  EXPECT_TRUE(repaired.error().too_many_values);
  // A plain syntax error must leave too_many_values false, so callers can tell a malformed text
  // from an oversized one.
  auto malformed = parse_json("[1,]");
  ASSERT_FALSE(malformed);
  EXPECT_FALSE(malformed.error().too_many_values);
}

// Only the four JSON whitespace bytes may surround the value, so form feed and a leading
// byte-order mark fail. Depth 127 is accepted and 128 refused, and a trailing comma or a missing
// one both fail.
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
  // The column is that of the 128th '[', the bracket that opens the level past the limit.
  auto deep = read_json(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
}

TEST(ReadJson, RepeatedKeyKeepsLaterAndKeysAreByteOrdered) {
  // The later "b" wins, and "B" (0x42) sorts before "a" (0x61) because keys are compared by byte,
  // not case-folded.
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
  // The column is that of the number's last byte: "1e400" ends at column 5.
  for (const auto& c : cases) {
    auto v = read_json(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
  // Underflow is not an error: a value too small for a double reads as 0.0.
  auto tiny = read_json("1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->get<double>(), 0.0);
}

// E2 82 is a valid start of a 3-byte sequence cut short, so it becomes a single U+FFFD. ED A0
// would begin a surrogate and C0 is never a lead, so there each byte becomes its own U+FFFD, while
// a valid 4-byte sequence passes unchanged.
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

// Nesting that alternates arrays and objects, `levels` deep: [{"k":[{"k":[]}]}] (the
// innermost level is empty).
std::string mixed(int levels, bool object_first = false) {
  std::string text;
  for (int i = levels - 1; i >= 0; --i) {
    // Levels alternate from the innermost outward, starting with an array at level 0 unless
    // object_first. For mixed(3), i = 2 gives "[]", i = 1 wraps it as {"k":[]}, and i = 0 gives
    // [{"k":[]}].
    const bool object = (i % 2 == 0) == object_first;
    if (text.empty()) text = object ? "{}" : "[]";
    else text = object ? "{\"k\":" + text + "}" : "[" + text + "]";
  }
  return text;
}

// Exact error texts: the position is 1-based, counted in bytes of the (repaired) text, and
// the column of a depth failure is that of the bracket that opens the 128th level.
TEST(ReadJson, ErrorTexts) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"  ", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 3"},
      {" \n\t\r ", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 2 column 4"},
      {"\n", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 2 column 1"},
      {mixed(128), "recursion limit exceeded at line 1 column 380"},
      {mixed(128, true), "recursion limit exceeded at line 1 column 384"},
      {"{\"a\":" + mixed(127) + "}", "recursion limit exceeded at line 1 column 384"},
      {"[" + nested(126) + ",\n" + nested(127) + "]", "recursion limit exceeded at line 2 column 127"},
      {"[\"[{\\\"\"," + nested(127) + "]", "recursion limit exceeded at line 1 column 135"},
      {std::string(128, '[') + "\xFF", "recursion limit exceeded at line 1 column 128"},
      {"[\"\xD0\xB6\xD0\xB6\", x]", "syntax error while parsing value - invalid literal; last read: '\"\xD0\xB6\xD0\xB6\", x' at line 1 column 10"},
      {"[\"\xFF\", x]", "syntax error while parsing value - invalid literal; last read: '\"\xEF\xBF\xBD\", x' at line 1 column 9"},
      {"[\xFF]", "syntax error while parsing value - invalid literal; last read: '[\xEF' at line 1 column 2"},
      {"[\"\xF0\x9F\x98\x80\",\n \"\xE2\x82\", 1e400]", "number out of range at line 2 column 13"},
      {"{\"a\":1 \"b\":2}", "syntax error while parsing object - unexpected string literal; expected '}' at line 1 column 10"},
      {"\"\\ud800\"", "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"' at line 1 column 8"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}\xEF\xBB\xBF", "syntax error while parsing value - invalid literal; last read: '{}\xEF'; expected end of input at line 1 column 3"},
  };
  for (const auto& c : cases) {
    auto v = read_json(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
  // One level shallower than each failing case must read, which pins the limit exactly rather than
  // just somewhere below 128.
  EXPECT_TRUE(read_json(mixed(127)));
  EXPECT_TRUE(read_json(mixed(127, true)));
  EXPECT_TRUE(read_json("{\"a\":" + mixed(126) + "}"));
}

// Keys are repaired like strings, before they are ordered and before a repeat is resolved.
TEST(ReadJson, InvalidUtf8InKeys) {
  // FF and FE both repair to one U+FFFD, so the two keys collide and the later value 2 stays. A
  // repaired key also collides with a literal U+FFFD key, and because EF sorts above 'z' the
  // repaired key is written last.
  struct Case {
    std::string text, written;
  } cases[] = {
      {"{\"a\xFF\":1}", "{\"a\xEF\xBF\xBD\":1}"},
      {"{\"a\xFF\":1,\"a\xFE\":2}", "{\"a\xEF\xBF\xBD\":2}"},
      {"{\"a\xFF\":1,\"a\xEF\xBF\xBD\":2}", "{\"a\xEF\xBF\xBD\":2}"},
      {"{\"\xFF\":1,\"z\":2}", "{\"z\":2,\"\xEF\xBF\xBD\":1}"},
      {"{\"\xC0\xAF\":{\"\xE2\x82\":\"\xED\xA0\x80\"}}",
       "{\"\xEF\xBF\xBD\xEF\xBF\xBD\":{\"\xEF\xBF\xBD\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}}"},
  };
  for (const auto& c : cases) {
    auto v = read_json(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(write_json(*v), c.written) << c.text;
  }
}

// Every lead byte, then every second byte around the continuation range (where the narrower
// ranges after E0, ED, F0 and F4 end) and, where the lead asks for more, the edges of that
// range: a string holding the sequence reads as the repaired sequence, valid or not.
TEST(ReadJson, StringReadsAsRepairedBytes) {
  // Bytes just outside and at both ends of the continuation range 80..BF.
  const std::vector<int> edges = {0x7F, 0x80, 0xBF, 0xC0};
  std::vector<int> seconds = {0x20, 0x41, 0xC2, 0xE1, 0xF1, 0xFF};
  // Every byte from 7F to C0 covers each narrower second-byte range, while 20, 41, C2, E1, F1 and
  // FF stand for ASCII, new leads and a byte that never appears in UTF-8.
  for (int b = 0x7F; b <= 0xC0; ++b) seconds.push_back(b);
  int mismatches = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    // A third or fourth byte only matters when the lead asks for one, so shorter leads get a
    // single fixed trailer, keeping the loop small.
    const std::vector<int> thirds = lead >= 0xE0 ? edges : std::vector<int>{0x80};
    const std::vector<int> fourths = lead >= 0xF0 ? edges : std::vector<int>{0x41};
    for (int second : seconds) {
      for (int third : thirds) {
        for (int fourth : fourths) {
          const std::string seq{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                static_cast<char>(fourth)};
          auto v = read_json("\"" + seq + "\"");
          // Only the first five mismatches are printed; the count still checks them all.
          if (!v || *v != Json(lossy_utf8(seq))) {
            if (++mismatches <= 5) ADD_FAILURE() << std::hex << lead << ' ' << second << ' ' << third << ' ' << fourth;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(JsonString, Escapes) {
  std::string out;
  append_json_string(out, std::string("q\"b\\\b\t\n\f\r\x01\x1f\x7f\xD0\xB6", 14));
  EXPECT_EQ(out, "\"q\\\"b\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xD0\xB6\"");
}

TEST(JsonDouble, ShortestRoundTrip) {
  // Whole numbers keep ".0", exponents carry a sign and at least two digits, and non-finite values
  // become null. The switch to exponent form falls between 123456789012345.0 and 1e+15, and
  // between 0.0001 and 1e-05.
  struct Case {
    double d;
    const char* text;
  } cases[] = {{12, "12.0"}, {0, "0.0"}, {12.345, "12.345"}, {0.1, "0.1"}, {100000, "100000.0"},
               {-3.5, "-3.5"}, {1e300, "1e+300"}, {std::numeric_limits<double>::infinity(), "null"},
               {28.93217893217893, "28.93217893217893"}, {853.23979710415, "853.23979710415"},
               {-0.0, "-0.0"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.5e-7, "1.5e-07"},
               {123456789012345.0, "123456789012345.0"}, {1e15, "1e+15"}, {1.25e16, "1.25e+16"},
               {5e-324, "5e-324"}, {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
               {std::numeric_limits<double>::quiet_NaN(), "null"}};
  for (const auto& c : cases) {
    std::string out;
    append_json_double(out, c.d);
    EXPECT_EQ(out, c.text);
  }
}

// Random doubles: each is written with as few significant digits as any text that reads
// back to it (found by printf, one precision after another), and reads back exactly.
TEST(JsonDouble, ShortestAmongRandomDoubles) {
  // A fixed seed makes each run test the same doubles; even steps use raw 64-bit patterns
  // (non-finite ones skipped), odd steps use values between 0 and 1000.
  std::mt19937_64 random(20261217);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 5; ++i) {
    double d;
    if (i % 2 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&d, &bits, sizeof d);
      if (!std::isfinite(d)) continue;
    } else {
      d = std::uniform_real_distribution<double>(0, 1000)(random);  // prices, traffic
    }
    std::string out;
    append_json_double(out, d);
    // Tries 1 to 16 significant digits with "%.*e" until strtod gives back d exactly; if none
    // does, shortest ends at 17, the count that always round-trips.
    int shortest = 1;
    char buf[40];
    for (; shortest < 17; ++shortest) {
      std::snprintf(buf, sizeof buf, "%.*e", shortest - 1, d);
      if (std::strtod(buf, nullptr) == d) break;
    }
    // Counts the significant digits in the written text: "12.0" gives "120", then "12" once
    // trailing zeros go, and "0.00012" loses its leading zeros to "12".
    const auto mantissa = out.substr(0, out.find('e'));
    std::string digits;
    for (char c : mantissa) if (c >= '0' && c <= '9') digits += c;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    const auto last = digits.find_last_not_of('0');
    digits.erase(last == std::string::npos ? 0 : last + 1);
    const auto back = read_json(out);
    // Fails on a text that does not read back to d exactly or that uses more or fewer digits than
    // the shortest one found above.
    if (!back || back->get<double>() != d || static_cast<int>(digits.size()) != shortest) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << d << " written as " << out << ", shortest has " << shortest << " digits";
    }
  }
}

TEST(WriteJson, PrettyForm) {
  // Members come out sorted by key whatever their order here, each nested level is indented two
  // more spaces, and keys are followed by ": ".
  Json doc = {{"b", {{"x", true}}}, {"a", Json::array({1, "s"})}};
  EXPECT_EQ(write_json_pretty(doc), "{\n  \"a\": [\n    1,\n    \"s\"\n  ],\n  \"b\": {\n    \"x\": true\n  }\n}");
}

}  // namespace
}  // namespace qv
