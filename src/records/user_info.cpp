/*
 * Field tables for UserInfo and for the two login outcomes, and the functions that read a user and
 * write users, optional users and login results. Only UserInfo is read. LoggedIn and
 * DeviceVerificationRequired are written as a tagged object whose kind is their traits name,
 * followed by their own fields.
 */
#include "records/user_info.hpp"

#include "records/record_reader.hpp"
#include "records/record_writer.hpp"

namespace qv {

template <>
struct RecordTraits<UserInfo> {
  using K = FieldKind;
  static constexpr std::string_view name = "UserInfo";
  // marzban_username is Optional, not defaulted, so the object form may leave its key out. The
  // array form may not: a three-element array fails at it as too few elements.
  static constexpr auto fields = std::make_tuple(
      field("id", &UserInfo::id, K::Required), field("email", &UserInfo::email, K::Required),
      field("is_verified", &UserInfo::is_verified, K::Required),
      field("marzban_username", &UserInfo::marzban_username, K::Optional),
      field("created_at", &UserInfo::created_at, K::Required));
};

// The variants of LoginResult are only written.
template <>
struct RecordTraits<LoggedIn> {
  static constexpr std::string_view name = "LoggedIn";
  static constexpr auto fields = std::make_tuple(field("user", &LoggedIn::user, FieldKind::Required));
};

template <>
struct RecordTraits<DeviceVerificationRequired> {
  static constexpr std::string_view name = "DeviceVerificationRequired";
  static constexpr auto fields =
      std::make_tuple(field("email", &DeviceVerificationRequired::email, FieldKind::Required));
};

Expected<UserInfo, std::string> user_info_from_json(Json&& value) { return read_record<UserInfo>(value); }

std::string serialize_user_info(const UserInfo& user) { return write_record(user); }

void serialize_user_info(std::string& out, const UserInfo& user) { write_record(out, user); }

std::string serialize_login_result(const LoginResult& result) {
  return std::visit(
      [](const auto& variant) {
        // The traits name doubles as the kind text, so renaming it changes what is written, e.g.
        // {"kind":"LoggedIn","user":{…}}.
        return write_tagged_record(RecordTraits<std::decay_t<decltype(variant)>>::name, variant);
      },
      result);
}

std::string serialize_optional_user(const std::optional<UserInfo>& user) {
  // An absent user is the literal null, not an empty object.
  return user ? write_record(*user) : std::string("null");
}

}  // namespace qv
