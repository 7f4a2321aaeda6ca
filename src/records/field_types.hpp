/*
 * Declares, for each C++ member type, the static read and write pair that the record reader and
 * writer call for each field. Scalars are specialised one by one, and std::optional wraps any of
 * them and maps null both ways. A vector of records and a single record recurse through
 * read_record and write_record, so nested records and lists of them reuse the same table-driven
 * code. A failed read returns its error text and may leave the out member partly changed.
 */
#pragma once
// How each field type is read from a JSON value and written as JSON text. No type converts
// between JSON kinds; integers accept only numbers the reader holds as integers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "records/conversion_text.hpp"
#include "records/field_table.hpp"
#include "util/expected.hpp"

namespace qv {

using ReadResult = Expected<void, std::string>;

// read() consumes the value: texts and lists are moved out of it.
template <class T>
struct FieldType;

template <>
struct FieldType<bool> {
  static ReadResult read(Json& value, bool& out);
  static void write(std::string& out, bool value) { out += value ? "true" : "false"; }
};

template <>
struct FieldType<std::string> {
  static ReadResult read(Json& value, std::string& out);
  static void write(std::string& out, const std::string& value) { append_json_string(out, value); }
};

template <>
struct FieldType<std::int64_t> {
  static ReadResult read(Json& value, std::int64_t& out);
  static void write(std::string& out, std::int64_t value);
};

template <>
struct FieldType<std::uint16_t> {
  static ReadResult read(Json& value, std::uint16_t& out);
  static void write(std::string& out, std::uint16_t value);
};

template <>
struct FieldType<std::uint32_t> {
  static ReadResult read(Json& value, std::uint32_t& out);
  static void write(std::string& out, std::uint32_t value);
};

template <>
struct FieldType<double> {
  static ReadResult read(Json& value, double& out);
  static void write(std::string& out, double value) { append_json_double(out, value); }
};

template <class T>
struct FieldType<std::optional<T>> {
  static ReadResult read(Json& value, std::optional<T>& out) {
    // Null clears the member. Anything else is read into a freshly emplaced T, so a failed inner
    // read leaves out holding a value, not none.
    if (value.is_null()) {
      out.reset();
      return {};
    }
    return FieldType<T>::read(value, out.emplace());
  }
  static void write(std::string& out, const std::optional<T>& value) {
    if (value) {
      FieldType<T>::write(out, *value);
    } else {
      // An empty optional writes the JSON literal null, the form its read takes back as none.
      out += "null";
    }
  }
};

// The Record constraint limits this to element types that have a RecordTraits specialisation.
template <Record R>
struct FieldType<std::vector<R>> {
  static ReadResult read(Json& value, std::vector<R>& out) {
    auto* elements = value.get_ptr<Json::array_t*>();
    // Only an array is accepted. The output is cleared first, and the first element that fails
    // returns its text alone, leaving out with the elements read before it.
    if (elements == nullptr) return unexpected(invalid_type_text(value, kExpectSequence));
    out.clear();
    out.reserve(elements->size());
    for (Json& element : *elements) {
      auto record = read_record<R>(element);
      if (!record) return unexpected(std::move(record).error());
      out.push_back(std::move(record).value());
    }
    return {};
  }
  static void write(std::string& out, const std::vector<R>& records) {
    out += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Commas go only between elements, so an empty vector writes [].
      if (i != 0) out += ',';
      write_record(out, records[i]);
    }
    out += ']';
  }
};

template <Record R>
struct FieldType<R> {
  // Reads into a temporary and assigns only on success, so a failing nested read leaves out as it
  // was.
  static ReadResult read(Json& value, R& out) {
    auto record = read_record<R>(value);
    if (!record) return unexpected(std::move(record).error());
    out = std::move(record).value();
    return {};
  }
  static void write(std::string& out, const R& record) { write_record(out, record); }
};

}  // namespace qv
