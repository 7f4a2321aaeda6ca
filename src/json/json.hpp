#pragma once
// JSON values as the core holds them: nlohmann::json, whose objects are maps in byte
// order of their keys. Numbers without fraction or exponent are integers (unsigned when
// non-negative, signed when negative); everything else is a double.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

using Json = nlohmann::json;

// Deepest nesting of arrays and objects that read_json accepts.
inline constexpr int kMaxJsonDepth = 127;
// Most values (of any kind, containers included) one document may hold. A value costs the
// reader far more than its text (an empty object: 3 bytes of text, about 100 bytes held),
// so this, not the text's length, bounds what one document can cost: about 12 MB at most.
// The largest real answer (several hundred servers of eleven values each) holds well under
// 10,000.
inline constexpr std::size_t kMaxJsonValues = 100'000;

// Replaces each invalid UTF-8 sequence (maximal subpart) by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Why a text did not read: its description, and whether it was only too big (more than
// kMaxJsonValues values), which the service's answers treat as a body that cannot be read.
struct JsonError {
  std::string text;
  bool too_many_values = false;
};

// Reads exactly one JSON value from bytes: lossy UTF-8, only space/tab/LF/CR around it (a
// NUL byte is not an end), at most kMaxJsonDepth levels and kMaxJsonValues values. The
// error is "<message> at line <n> column <m>", but for too many values.
Expected<Json, JsonError> parse_json(std::string_view bytes);
// parse_json with the error's text alone.
Expected<Json, std::string> read_json(std::string_view bytes);

// The member under `key` when `value` is an object that has one; nullptr otherwise (a
// value that is not an object has no members).
inline Json* find_member(Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}
inline const Json* find_member(const Json& value, std::string_view key) {
  return find_member(const_cast<Json&>(value), key);
}

// Compact text: no spaces, no line breaks.
std::string write_json(const Json& value);
// Two-space indentation, ": " after keys, no line break after the last brace.
std::string write_json_pretty(const Json& value);

// Appends s as a JSON string: \" \\ \b \t \n \f \r escaped, other controls below 0x20 as
// \u00xx (lower-case hex), every other byte as it is.
void append_json_string(std::string& out, std::string_view s);
// Appends the shortest text that reads back to d; whole numbers get ".0" (12 -> 12.0);
// NaN and infinities are written as null.
void append_json_double(std::string& out, double d);

}  // namespace qv
