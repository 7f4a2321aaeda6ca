#pragma once
// The texts of a JSON value that does not fit what the reader expected. Shared by the
// record readers and by the command bridge's refusals of page arguments.
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace qv {

// What a reader says it expected, for values of one field type.
inline constexpr std::string_view kExpectBoolean = "a boolean";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectI64 = "i64";
inline constexpr std::string_view kExpectU16 = "u16";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectF64 = "f64";
inline constexpr std::string_view kExpectSequence = "a sequence";

// The value as the texts name it: null, boolean `true`, integer `5`, integer `-5`,
// floating point `5.0`, string "x", sequence, map.
std::string describe_unexpected(const Json& found);

// "invalid type: <found>, expected <expected>"
std::string invalid_type_text(const Json& found, std::string_view expected);
// "invalid value: <found>, expected <expected>", for an integer outside the field's range.
std::string invalid_value_text(const Json& found, std::string_view expected);
// "missing field `<key>`"
std::string missing_field_text(std::string_view key);
// "invalid length <length>, expected <expected>"
std::string invalid_length_text(std::size_t length, std::string_view expected);
// "invalid length <length>, expected fewer elements in array"
std::string too_many_elements_text(std::size_t length);

}  // namespace qv
