/*
 * Implements the reads and writes of the scalar field types that are not defined inline in the
 * header. Each read checks which kind of value the JSON holds, stores into the out member on
 * success, and otherwise returns a text from conversion_text. The three integer types share
 * read_integer and write_integer, templated on the target width.
 */
#include "records/field_types.hpp"

#include <charconv>
#include <limits>

namespace qv {
namespace {

// Integers are told from floats by how the JSON reader holds the number: 5.0 and 1e2 are
// floats and refused. An integer outside Int's range is an invalid value, not a wrong type.
template <class Int>
ReadResult read_integer(const Json& value, Int& out, std::string_view expected) {
  // An unsigned value only needs the upper bound. Example: for uint16_t, 70000 is above 65535 and
  // gives the invalid-value text, while 65535 is stored.
  if (const auto* u = value.get_ptr<const Json::number_unsigned_t*>()) {
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return unexpected(invalid_value_text(value, expected));
    }
    out = static_cast<Int>(*u);
    return {};
  }
  // A signed value is checked at both ends. The upper test runs only for positive values and
  // compares as uint64_t, so that it also holds when Int's maximum is larger than int64_t's.
  // Example: -1 read as uint32_t is below 0 and refused.
  if (const auto* i = value.get_ptr<const Json::number_integer_t*>()) {
    if (*i < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        (*i > 0 && static_cast<std::uint64_t>(*i) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))) {
      return unexpected(invalid_value_text(value, expected));
    }
    out = static_cast<Int>(*i);
    return {};
  }
  // Floats, strings and every other kind end here as a wrong type, so 5.0 is refused even though
  // its value is whole.
  return unexpected(invalid_type_text(value, expected));
}

template <class Int>
void write_integer(std::string& out, Int value) {
  // 24 bytes hold the longest 64-bit integer, which is 20 characters with its sign, so to_chars
  // cannot run out of room.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

}  // namespace

ReadResult FieldType<bool>::read(Json& value, bool& out) {
  const auto* b = value.get_ptr<const Json::boolean_t*>();
  if (b == nullptr) return unexpected(invalid_type_text(value, kExpectBoolean));
  out = *b;
  return {};
}

ReadResult FieldType<std::string>::read(Json& value, std::string& out) {
  auto* s = value.get_ptr<Json::string_t*>();
  if (s == nullptr) return unexpected(invalid_type_text(value, kExpectString));
  // The text is moved out of the JSON value, which is consumed by this read.
  out = std::move(*s);
  return {};
}

ReadResult FieldType<std::int64_t>::read(Json& value, std::int64_t& out) {
  return read_integer(value, out, kExpectI64);
}
void FieldType<std::int64_t>::write(std::string& out, std::int64_t value) { write_integer(out, value); }

ReadResult FieldType<std::uint16_t>::read(Json& value, std::uint16_t& out) {
  return read_integer(value, out, kExpectU16);
}
void FieldType<std::uint16_t>::write(std::string& out, std::uint16_t value) { write_integer(out, value); }

ReadResult FieldType<std::uint32_t>::read(Json& value, std::uint32_t& out) {
  return read_integer(value, out, kExpectU32);
}
void FieldType<std::uint32_t>::write(std::string& out, std::uint32_t value) { write_integer(out, value); }

// Any number; an integer becomes the nearest double.
ReadResult FieldType<double>::read(Json& value, double& out) {
  // All three number kinds are accepted. An integer larger in magnitude than 2^53 may not survive
  // the cast exactly.
  switch (value.type()) {
    case Json::value_t::number_float:
      out = value.get<double>();
      return {};
    case Json::value_t::number_unsigned:
      out = static_cast<double>(value.get<Json::number_unsigned_t>());
      return {};
    case Json::value_t::number_integer:
      out = static_cast<double>(value.get<Json::number_integer_t>());
      return {};
    default:
      return unexpected(invalid_type_text(value, kExpectF64));
  }
}

}  // namespace qv
