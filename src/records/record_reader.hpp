#pragma once
// The one reader of every record, driven by its field table: a JSON object (object form) or
// a JSON array of the fields in order (array form); anything else is the wrong shape.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/conversion_text.hpp"
#include "records/field_table.hpp"
#include "records/field_types.hpp"

namespace qv {
namespace record_detail {

template <Record R>
std::string shape_text() {
  return "struct " + std::string(RecordTraits<R>::name);
}

template <Record R>
std::string too_few_text() {
  return shape_text<R>() + " with " + std::to_string(field_count_v<R>) + " elements";
}

template <Record R, std::size_t I>
constexpr const auto& field_at() {
  return std::get<I>(RecordTraits<R>::fields);
}

// Calls visit(std::integral_constant<std::size_t, I>) for each field in field order until
// it returns false.
template <Record R, class Visit>
void for_each_field(Visit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, I>{}) && ...);
  }(std::make_index_sequence<field_count_v<R>>{});
}

template <Record R, std::size_t I>
ReadResult read_field(Json& value, R& record) {
  constexpr const auto& f = field_at<R, I>();
  using Member = typename std::remove_cvref_t<decltype(f)>::MemberType;
  if constexpr (std::is_same_v<Member, std::string> || std::is_same_v<Member, std::optional<std::string>>) {
    // Measured before it is taken: a text over the cap fails like a malformed member.
    if (const auto* text = value.get_ptr<const Json::string_t*>(); text != nullptr && text->size() > f.max_text) {
      return unexpected(invalid_length_text(text->size(), "a string of at most " + std::to_string(f.max_text) + " bytes"));
    }
  }
  return FieldType<Member>::read(value, record.*(f.member));
}

// Object form: members in the value's (byte) order of keys; a key that names no field is
// skipped whatever its value; the first member that fails ends the read.
template <Record R>
ReadResult read_object(Json::object_t& members, R& record) {
  static_assert(field_count_v<R> <= 32);
  std::uint32_t seen = 0;
  for (auto& entry : members) {
    const std::string& key = entry.first;
    Json& member = entry.second;
    ReadResult result;
    for_each_field<R>([&](auto i) {
      if (key != field_at<R, i>().key) return true;
      seen |= std::uint32_t{1} << i;
      result = read_field<R, i>(member, record);
      return false;
    });
    if (!result) return result;
  }
  // Absent fields in field order: only a required one fails; the others already hold
  // their default or none from the record's construction.
  ReadResult missing;
  for_each_field<R>([&](auto i) {
    if (field_at<R, i>().kind != FieldKind::Required || (seen & (std::uint32_t{1} << i)) != 0) return true;
    missing = unexpected(missing_field_text(field_at<R, i>().key));
    return false;
  });
  return missing;
}

// Array form: element i is field i; an array that ends early leaves the defaulted fields
// at their default and fails at the first field that is not defaulted; extra elements fail
// after every field was read.
template <Record R>
ReadResult read_array(Json::array_t& elements, R& record) {
  const std::size_t size = elements.size();
  ReadResult result;
  bool too_few = false;
  for_each_field<R>([&](auto i) {
    if (i < size) {
      result = read_field<R, i>(elements[i], record);
      return static_cast<bool>(result);
    }
    const FieldKind kind = field_at<R, i>().kind;
    too_few = kind != FieldKind::Defaulted && kind != FieldKind::OptionalDefaulted;
    return !too_few;
  });
  if (!result) return result;
  if (too_few) return unexpected(invalid_length_text(size, too_few_text<R>()));
  if (size > field_count_v<R>) return unexpected(too_many_elements_text(size));
  return {};
}

}  // namespace record_detail

// Reads the record out of `value`, moving its texts and lists out.
template <Record R>
Expected<R, std::string> read_record(Json& value) {
  R record{};
  ReadResult result;
  if (auto* members = value.get_ptr<Json::object_t*>()) {
    result = record_detail::read_object(*members, record);
  } else if (auto* elements = value.get_ptr<Json::array_t*>()) {
    result = record_detail::read_array(*elements, record);
  } else {
    return unexpected(invalid_type_text(value, record_detail::shape_text<R>()));
  }
  if (!result) return unexpected(std::move(result).error());
  return record;
}

// A JSON array of records; anything else is the wrong type for "a sequence", and the first
// element that fails fails the whole list.
template <Record R>
Expected<std::vector<R>, std::string> read_record_list(Json& value) {
  std::vector<R> records;
  auto result = FieldType<std::vector<R>>::read(value, records);
  if (!result) return unexpected(std::move(result).error());
  return records;
}

}  // namespace qv
