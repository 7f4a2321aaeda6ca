/*
 * Reads typed values from a call's JSON arguments and words every refusal in the bridge's format.
 * Each reader finds the key, tells an absent key from a present one of the wrong kind or range,
 * and builds the text through missing or refusal, so all refusals share one shape.
 */
#include "commands/argument_reader.hpp"

#include <limits>

#include "records/conversion_text.hpp"

namespace qv {

std::string ArgumentReader::refusal(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return text;
}

// Example: key "email" on command "login" gives "invalid args `email` for command `login`: command
// login missing required key email".
std::string ArgumentReader::missing(std::string_view key) const {
  std::string reason = "command ";
  reason.append(command_).append(" missing required key ").append(key);
  return refusal(key, reason);
}

Expected<std::string, std::string> ArgumentReader::text(std::string_view key) {
  Json* value = find_member(args_, key);
  if (value == nullptr) return unexpected(missing(key));
  if (!value->is_string()) return unexpected(refusal(key, invalid_type_text(*value, kExpectString)));
  // Moving empties the string inside the arguments, so a second read of the same key gets an empty
  // string.
  return std::move(value->get_ref<std::string&>());
}

Expected<std::optional<std::string>, std::string> ArgumentReader::optional_text(std::string_view key) {
  Json* value = find_member(args_, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return unexpected(refusal(key, invalid_type_text(*value, kExpectString)));
  return std::optional<std::string>(std::move(value->get_ref<std::string&>()));
}

Expected<std::int64_t, std::string> ArgumentReader::i64(std::string_view key) const {
  const Json* value = find_member(args_, key);
  if (value == nullptr) return unexpected(missing(key));
  // Unsigned is tested first because an unsigned number also counts as an integer; one above
  // 9,223,372,036,854,775,807 is refused as an invalid value instead of wrapping to a negative.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return unexpected(refusal(key, invalid_value_text(*value, kExpectI64)));
    return static_cast<std::int64_t>(n);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // Floats such as 3.0, strings and every other kind are refused as the wrong type.
  return unexpected(refusal(key, invalid_type_text(*value, kExpectI64)));
}

Expected<std::uint32_t, std::string> ArgumentReader::u32(std::string_view key) const {
  const Json* value = find_member(args_, key);
  if (value == nullptr) return unexpected(missing(key));
  if (!value->is_number_integer()) return unexpected(refusal(key, invalid_type_text(*value, kExpectU32)));
  // A value built in C++ may hold a non-negative number as signed; one read from text never does.
  const bool in_range = value->is_number_unsigned()
                            ? value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                            : value->get<std::int64_t>() >= 0 &&
                                  value->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
  // Example: -1 and 4,294,967,296 are refused as invalid values; every value that passes fits, so
  // reading it as signed 64-bit and narrowing keeps it exact.
  if (!in_range) return unexpected(refusal(key, invalid_value_text(*value, kExpectU32)));
  return static_cast<std::uint32_t>(value->get<std::int64_t>());
}

Expected<Json*, std::string> ArgumentReader::value(std::string_view key) {
  Json* value = find_member(args_, key);
  if (value == nullptr) return unexpected(missing(key));
  return value;
}

}  // namespace qv
