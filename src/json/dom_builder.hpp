#pragma once
// The handler that nlohmann's SAX parser drives to build a JSON value, refusing the 128th
// level of nesting as it opens and the value past kMaxJsonValues before it is held. Only
// json.cpp includes it.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "json/json.hpp"

namespace qv::detail {

class DomBuilder {
 public:
  enum class Failure { None, TooDeep, TooManyValues, NumberOutOfRange, Syntax };

  bool null() { return put(nullptr); }
  bool boolean(bool b) { return put(b); }
  // nlohmann holds every number with a minus sign as signed: -0 is the one that is not
  // below zero, so it is a float.
  bool number_integer(Json::number_integer_t n) { return n == 0 ? put(-0.0) : put(n); }
  bool number_unsigned(Json::number_unsigned_t n) { return put(n); }
  bool number_float(Json::number_float_t d, const Json::string_t&) { return put(d); }
  // The lexer reuses its buffer for the next token: copy, do not move.
  bool string(Json::string_t& s) { return put(s); }
  bool binary(Json::binary_t& b) { return put(std::move(b)); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  // A repeated key finds its member again, so the later value replaces the earlier one.
  bool key(Json::string_t& k) {
    member_ = &(*open_[depth_ - 1]->get_ptr<Json::object_t*>())[k];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t offset, const std::string&, const nlohmann::detail::exception& e) {
    offset_ = offset;
    if (dynamic_cast<const Json::out_of_range*>(&e) != nullptr) {
      failure_ = Failure::NumberOutOfRange;  // a float beyond the double range
    } else {
      failure_ = Failure::Syntax;
      what_ = e.what();
    }
    return false;
  }

  Failure failure() const { return failure_; }
  // Byte offset just past the failure (NumberOutOfRange, Syntax).
  std::size_t offset() const { return offset_; }
  // nlohmann's own text of a Syntax failure, with its position.
  const std::string& what() const { return what_; }
  Json take() && { return std::move(root_); }

 private:
  template <class V>
  bool put(V&& v) {
    return hold(std::forward<V>(v)) != nullptr;
  }

  template <class V>
  Json* hold(V&& v) {
    if (++values_ > kMaxJsonValues) {
      failure_ = Failure::TooManyValues;
      return nullptr;
    }
    if (depth_ == 0) {
      root_ = Json(std::forward<V>(v));
      return &root_;
    }
    Json& parent = *open_[depth_ - 1];
    if (auto* array = parent.get_ptr<Json::array_t*>()) return &array->emplace_back(std::forward<V>(v));
    *member_ = Json(std::forward<V>(v));
    return member_;
  }

  bool open(Json::value_t kind) {
    if (depth_ == open_.size()) {
      failure_ = Failure::TooDeep;
      return false;
    }
    Json* container = hold(kind);
    if (container == nullptr) return false;
    open_[depth_++] = container;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  Json root_;
  // The arrays and objects entered and not yet left, outermost first. Their addresses stay
  // put: values are only ever added to the innermost one.
  std::array<Json*, kMaxJsonDepth> open_{};
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
  Json* member_ = nullptr;  // the member that the last key named
  Failure failure_ = Failure::None;
  std::size_t offset_ = 0;
  std::string what_;
};

}  // namespace qv::detail
