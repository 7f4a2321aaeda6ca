/*
 * Checks that UserInfo reads from a JSON object or a 5-element array and writes its keys in field
 * order. It also checks the writers that wrap a user: appending, the optional-user form and the
 * two tagged login results.
 */
#include "records/user_info.hpp"

#include <gtest/gtest.h>

#include "record_outcome.hpp"

namespace qv {
namespace {

// Unknown members are dropped, and the missing optional field is written as null. The array form
// still needs all five elements, with null in place. With both id and email absent, only id, the
// first in field order, is reported. A top-level null is rejected as a whole.
TEST(UserInfo, ReadsAndWritesFiveMembers) {
  struct Case {
    const char* text;
    const char* outcome;
  } cases[] = {
      {R"({"created_at":"2024-05-01","role":"admin","is_verified":true,"email":"a@b.c","id":7,"marzban_username":"m7","x":null})",
       R"({"id":7,"email":"a@b.c","is_verified":true,"marzban_username":"m7","created_at":"2024-05-01"})"},
      {R"({"id":-1,"email":"","is_verified":false,"created_at":""})",
       R"({"id":-1,"email":"","is_verified":false,"marzban_username":null,"created_at":""})"},
      {R"([1,"a@b.c",true,null,"t"])", R"({"id":1,"email":"a@b.c","is_verified":true,"marzban_username":null,"created_at":"t"})"},
      {R"([1,"a@b.c",true,null])", "invalid length 4, expected struct UserInfo with 5 elements"},
      {R"([1,"a@b.c",true,null,"t",0])", "invalid length 6, expected fewer elements in array"},
      {R"({"id":1,"email":"e","is_verified":true,"marzban_username":null})", "missing field `created_at`"},
      {R"({"is_verified":true,"created_at":"t"})", "missing field `id`"},
      {R"({"id":1,"email":"e","is_verified":"yes","created_at":"t"})",
       R"(invalid type: string "yes", expected a boolean)"},
      {"null", "invalid type: null, expected struct UserInfo"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::user(c.text), c.outcome) << c.text;
}

TEST(UserInfo, WritersAroundTheUser) {
  // The quote inside email checks that strings are escaped on write.
  const UserInfo u{.id = -1, .email = "a\"@b", .is_verified = true, .marzban_username = {}, .created_at = "t"};
  const char* user_json = R"({"id":-1,"email":"a\"@b","is_verified":true,"marzban_username":null,"created_at":"t"})";
  std::string appended = "x";
  // serialize_user_info appends after the existing "x" instead of replacing it.
  serialize_user_info(appended, u);
  EXPECT_EQ(appended, std::string("x") + user_json);
  EXPECT_EQ(serialize_optional_user(u), user_json);
  EXPECT_EQ(serialize_optional_user(std::nullopt), "null");
  // Login results carry a "kind" tag naming the alternative. LoggedIn nests the user under "user",
  // and the other alternative carries just the email.
  EXPECT_EQ(serialize_login_result(LoggedIn{u}), std::string(R"({"kind":"LoggedIn","user":)") + user_json + "}");
  EXPECT_EQ(serialize_login_result(DeviceVerificationRequired{"me@x.y"}),
            R"({"kind":"DeviceVerificationRequired","email":"me@x.y"})");
}

}  // namespace
}  // namespace qv
