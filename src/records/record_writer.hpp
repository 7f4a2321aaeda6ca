#pragma once
// The one writer of every record, driven by its field table: compact, every field in field
// order, none as null. Records never go through a JSON value, so their keys stay unsorted.
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "records/field_table.hpp"
#include "records/field_types.hpp"

namespace qv {
namespace record_detail {

template <Record R, std::size_t... I>
void write_members(std::string& out, const R& record, std::index_sequence<I...>) {
  auto write_one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
    constexpr const auto& f = std::get<J>(RecordTraits<R>::fields);
    using Member = typename std::remove_cvref_t<decltype(f)>::MemberType;
    if constexpr (J != 0) out += ',';
    out += '"';
    out += f.key;  // keys are plain snake_case: nothing to escape
    out += "\":";
    FieldType<Member>::write(out, record.*(f.member));
  };
  (write_one(std::integral_constant<std::size_t, I>{}), ...);
}

}  // namespace record_detail

// The members of the record without the braces: "key":value,…
template <Record R>
void write_record_members(std::string& out, const R& record) {
  record_detail::write_members(out, record, std::make_index_sequence<field_count_v<R>>{});
}

template <Record R>
void write_record(std::string& out, const R& record) {
  out += '{';
  write_record_members(out, record);
  out += '}';
}

template <Record R>
std::string write_record(const R& record) {
  std::string out;
  write_record(out, record);
  return out;
}

template <Record R>
std::string write_record_list(const std::vector<R>& records) {
  std::string out;
  FieldType<std::vector<R>>::write(out, records);
  return out;
}

// One variant of a tagged union: {"kind":"<kind>", then the variant's fields}.
template <Record R>
std::string write_tagged_record(std::string_view kind, const R& record) {
  std::string out = "{\"kind\":";
  append_json_string(out, kind);
  out += ',';
  write_record_members(out, record);
  out += '}';
  return out;
}

}  // namespace qv
