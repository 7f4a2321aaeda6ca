#pragma once
// The field table of a record: key, member and kind of each field, in declaration order.
// One table drives the object form, the array form, the missing-field check and the writer.
//
// A record type R is described by a specialisation of RecordTraits<R> in the .cpp file that
// reads and writes it:
//   template <> struct RecordTraits<UserInfo> {
//     static constexpr std::string_view name = "UserInfo";
//     static constexpr auto fields = std::make_tuple(field("id", &UserInfo::id, FieldKind::Required), …);
//   };
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv {

// What happens when a field's key is absent (object form) or the array ends before it
// (array form), and whether null is accepted.
//   Required:          absent -> missing field;  array short -> too few;  null -> wrong type
//   Optional:          absent -> none;           array short -> too few;  null -> none
//   Defaulted:         absent -> default;        array short -> default;  null -> wrong type
//   OptionalDefaulted: absent -> none;           array short -> none;     null -> none
enum class FieldKind { Required, Optional, Defaulted, OptionalDefaulted };

// The longest text a record takes from the service, in bytes; a longer one fails the read
// as a malformed member does. The page shows these texts, and some again with every status
// poll, so a peer must not be able to hand it megabytes. Names, e-mail addresses, times,
// keys and statuses are a few dozen bytes in practice, links a few hundred.
inline constexpr std::size_t kMaxRecordText = 4u << 10;
inline constexpr std::size_t kMaxRecordLink = 64u << 10;

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
  FieldKind kind;
  std::size_t max_text;  // for a text member

  using MemberType = Member;
};

// Null is accepted exactly by the optional kinds, and those need a member that can hold none.
template <class Record, class Member>
consteval Field<Record, Member> field(std::string_view key, Member Record::*member, FieldKind kind,
                                      std::size_t max_text = kMaxRecordText) {
  const bool optional_kind = kind == FieldKind::Optional || kind == FieldKind::OptionalDefaulted;
  if (optional_kind != is_optional_v<Member>) throw "optional kinds need a std::optional member, and only they";
  return {key, member, kind, max_text};
}

template <class R>
struct RecordTraits;

template <class R>
concept Record = requires {
  { RecordTraits<R>::name } -> std::convertible_to<std::string_view>;
  RecordTraits<R>::fields;
};

template <Record R>
inline constexpr std::size_t field_count_v = std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<R>::fields)>>;

// Both defined in record_reader.hpp / record_writer.hpp; declared here for the list and
// nested-record field types.
template <Record R>
Expected<R, std::string> read_record(Json& value);
template <Record R>
void write_record(std::string& out, const R& record);

}  // namespace qv
