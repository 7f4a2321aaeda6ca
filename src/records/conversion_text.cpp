/*
 * Builds the error texts a reader gives when a JSON value does not fit a field.
 * describe_unexpected names the value found, and the *_text functions wrap that name in fixed
 * phrases. Strings and floats are rendered through the JSON writers, so a string shows quoted and
 * escaped as in JSON.
 */
#include "records/conversion_text.hpp"

namespace qv {
namespace {

// Reserves once for all parts, so the joined text needs at most one allocation; a caller with
// three parts passes an empty fourth.
std::string concat(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size() + d.size());
  out.append(a).append(b).append(c).append(d);
  return out;
}

}  // namespace

std::string describe_unexpected(const Json& found) {
  switch (found.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      // Example: true gives "boolean `true`".
      return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(found.get<Json::number_integer_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(found.get<Json::number_unsigned_t>()) + "`";
    case Json::value_t::number_float: {
      std::string out = "floating point `";
      append_json_double(out, found.get<double>());
      return out + "`";
    }
    case Json::value_t::string: {
      std::string out = "string ";
      append_json_string(out, found.get_ref<const std::string&>());
      return out;
    }
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // A discarded value breaks out to the shared text after the switch.
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "discarded value";
}

std::string invalid_type_text(const Json& found, std::string_view expected) {
  // Example: a string "x" where an i64 was wanted gives "invalid type: string "x", expected i64".
  return concat("invalid type: ", describe_unexpected(found), ", expected ", expected);
}

std::string invalid_value_text(const Json& found, std::string_view expected) {
  return concat("invalid value: ", describe_unexpected(found), ", expected ", expected);
}

std::string missing_field_text(std::string_view key) { return concat("missing field `", key, "`", ""); }

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  return concat("invalid length ", std::to_string(length), ", expected ", expected);
}

// Example: a length of 7 gives "invalid length 7, expected fewer elements in array".
std::string too_many_elements_text(std::size_t length) {
  return invalid_length_text(length, "fewer elements in array");
}

}  // namespace qv
