/*
 * Declares the user record, the two outcomes of a login held in LoginResult, and the reader and
 * writers for them. Only UserInfo has defaulted equality.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv {

struct UserInfo {
  std::int64_t id = 0;
  std::string email;
  bool is_verified = false;
  // Empty when the JSON object gives no such key; the writer then emits null.
  std::optional<std::string> marzban_username;
  std::string created_at;
  friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

struct LoggedIn {
  UserInfo user;
};
struct DeviceVerificationRequired {
  std::string email;
};
using LoginResult = std::variant<LoggedIn, DeviceVerificationRequired>;

Expected<UserInfo, std::string> user_info_from_json(Json&& value);
std::string serialize_user_info(const UserInfo& user);
void serialize_user_info(std::string& out, const UserInfo& user);
// {"kind":"LoggedIn","user":{…}} or {"kind":"DeviceVerificationRequired","email":"…"}.
std::string serialize_login_result(const LoginResult& result);
// The result of try_resume_session: the user object, or null.
std::string serialize_optional_user(const std::optional<UserInfo>& user);

}  // namespace qv
