// login, verify_device, register and resend_code against the stand-in service.
#include <gtest/gtest.h>

#include "api_client/session.hpp"
#include "core_test.hpp"

namespace qv::testing {
namespace {

// Fixture for the sign-in commands: each test sets up answers on `service`, runs commands through
// `call` or `dispatch_command`, and checks `session_file()` on disk.
class AuthCommands : public CoreTest {
 protected:
  // The cookie the service sends on sign-in; the tests use has_session to check that the jar kept
  // it.
  static constexpr const char* kCookie = "sid=abc; Path=/; Max-Age=3600";
  // The email has a capital letter and a trailing space, so the tests show that it is sent and
  // echoed exactly as given, never trimmed or lowercased.
  Json login_args() { return Json{{"email", "Me@Example.org "}, {"password", "pw"}}; }
};

// The order of events is the point here: the session file must already exist when the responder
// runs, not only by the end of the test.
TEST_F(AuthCommands, LoginSignsInAndSavesTheSessionBeforeAnswering) {
  service.on("POST", "/api/auth/login",
             FakeResponse::json(200, write_json(Json{{"user", user_json()}})).with_header("set-cookie", kCookie));
  // The sink looks for the file at the moment the page would get the answer.
  std::promise<std::pair<Answer, bool>> done;
  // The lambda takes the session file path by value and `done` by reference, and it records the
  // answer together with whether the file existed at that moment.
  auto responder = std::make_shared<Responder>([&done, file = session_file()](bool ok, std::string json) {
    done.set_value({Answer{ok, std::move(json)}, std::filesystem::exists(file)});
  });
  // dispatch_command only accepts the call; the answer arrives later through the responder.
  ASSERT_TRUE(dispatch_command(*app, InvokeCall{"login", login_args(), "main", responder}));
  auto answered = done.get_future();
  // Waiting at most kAnswerLimit keeps a lost answer from hanging the test; a timeout fails here
  // instead.
  ASSERT_EQ(answered.wait_for(kAnswerLimit), std::future_status::ready);
  auto [answer, saved_when_answered] = answered.get();
  EXPECT_EQ(answer.json, "{\"kind\":\"LoggedIn\",\"user\":" + user_text() + "}");
  EXPECT_TRUE(saved_when_answered);

  // Exactly one request is made, so login does no other fetch before it answers.
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The body keeps the email byte for byte, and its keys come out in alphabetical order.
  EXPECT_EQ(requests[0].body, R"({"email":"Me@Example.org ","password":"pw"})");

  // The saved session signs the next start in.
  FakeAppHandle next(data_dir, resource_dir);
  // A second app over the same data_dir reads the saved session when it is set up, so its jar
  // holds the first app's cookie without any request.
  ASSERT_TRUE(setup_app(next, ApiClientOptions{service.base_url(), service.ca_pem()}));
  EXPECT_TRUE(has_session(next.app_state()->api));
}

// One row of the login decision table: the body sent with status 200, the command's answer text,
// whether the answer is a success, and whether session.bin gets written.
struct LoginCase {
  const char* answer;    // the service's 200 body
  const char* expected;  // the command's answer
  bool ok;
  bool saves;
};

// The rows set out the rules. Only the literal JSON true in requires_device_verification asks for
// the check, and when it does it wins over any user. The echoed email is the service's string when
// it sends one, even an empty one, and otherwise the email the caller sent. Without the check a
// user must decode: no user, an empty body or an array all fail as a null user. Only LoggedIn
// saves the session.
TEST_F(AuthCommands, LoginDecidesOnTheDeviceCheckFlagAndTheUser) {
  const LoginCase cases[] = {
      {R"({"requires_device_verification":true})", R"({"kind":"DeviceVerificationRequired","email":"Me@Example.org "})",
       true, false},
      {R"({"requires_device_verification":true,"email":""})", R"({"kind":"DeviceVerificationRequired","email":""})",
       true, false},
      {R"({"requires_device_verification":true,"email":5})",
       R"({"kind":"DeviceVerificationRequired","email":"Me@Example.org "})", true, false},
      {R"({"requires_device_verification":true,"email":"x@y"})", R"({"kind":"DeviceVerificationRequired","email":"x@y"})",
       true, false},
      // The user is ignored when the check is asked for.
      {R"({"requires_device_verification":true,"user":{"id":1,"email":"e","is_verified":true,"created_at":"t"}})",
       R"({"kind":"DeviceVerificationRequired","email":"Me@Example.org "})", true, false},
      // Only the literal true asks for it.
      {R"({"requires_device_verification":"true","user":{"id":1,"email":"e","is_verified":true,"created_at":"t"}})",
       R"({"kind":"LoggedIn","user":{"id":1,"email":"e","is_verified":true,"marzban_username":null,"created_at":"t"}})",
       true, true},
      {R"({"requires_device_verification":1,"user":{"id":1,"email":"e","is_verified":true,"created_at":"t"}})",
       R"({"kind":"LoggedIn","user":{"id":1,"email":"e","is_verified":true,"marzban_username":null,"created_at":"t"}})",
       true, true},
      // No user: the wrong-shape error for null.
      {R"({"requires_device_verification":false})", R"({"Decode":"invalid type: null, expected struct UserInfo"})",
       false, false},
      {"", R"({"Decode":"invalid type: null, expected struct UserInfo"})", false, false},
      {"[1,2]", R"({"Decode":"invalid type: null, expected struct UserInfo"})", false, false},
      {R"({"user":{"id":1,"email":"e","is_verified":true}})", R"({"Decode":"missing field `created_at`"})", false,
       false},
  };
  // Each case starts with no session file, so `saves` reflects that case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::filesystem::remove(session_file());
    // enqueue serves this one response to the case's single login request.
    service.enqueue("POST", "/api/auth/login", FakeResponse::json(200, c.answer));
    Answer answer = call("login", login_args());
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.json, c.expected);
    EXPECT_EQ(std::filesystem::exists(session_file()), c.saves);
  }
}

// Status 401 becomes the bare string "Unauthorized" whatever its detail says. Other statuses give
// Api with the detail text, even an empty one, and a null detail gives "Request failed". A body
// that is not JSON fails as Decode.
TEST_F(AuthCommands, ServiceErrorsReachThePageUnchanged) {
  struct {
    const char* command;
    Json args;
    const char* path;
    FakeResponse response;
    const char* expected;
  } cases[] = {
      {"login", login_args(), "/api/auth/login", FakeResponse::json(401, R"({"detail":"bad password"})"),
       R"("Unauthorized")"},
      {"verify_device", Json{{"email", "e"}, {"code", "123456"}}, "/api/auth/verify-device",
       FakeResponse::json(400, R"({"detail":"Неверный код"})"), R"({"Api":"Неверный код"})"},
      {"register", Json{{"email", "e"}, {"password", "p"}}, "/api/auth/register",
       FakeResponse::json(409, R"({"detail":""})"), R"({"Api":""})"},
      {"resend_code", Json{{"email", "e"}}, "/api/auth/resend-code", FakeResponse::json(500, R"({"detail":null})"),
       R"({"Api":"Request failed"})"},
      {"login", login_args(), "/api/auth/login", FakeResponse::text(502, "<html>bad gateway</html>", "text/html"),
       nullptr},  // Decode with the reader's text
  };
  // The loop uses a non-const reference because each response is moved into the queue.
  for (auto& c : cases) {
    SCOPED_TRACE(c.command);
    service.enqueue("POST", c.path, std::move(c.response));
    Answer answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    if (c.expected != nullptr) {
      EXPECT_EQ(answer.json, c.expected);
    } else {
      // The Decode text comes from the JSON reader, so only the kind of error is checked.
      EXPECT_TRUE(answer.value().contains("Decode")) << answer.json;
    }
  }
  // None of these failures writes a session file.
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

// A 401 still puts its Set-Cookie into the in-memory jar, but nothing reaches the disk, because
// only a successful sign-in saves.
TEST_F(AuthCommands, AnUnauthorizedLoginKeepsTheCookiesItWasGiven) {
  service.on("POST", "/api/auth/login",
             FakeResponse::json(401, R"({"detail":"no"})").with_header("set-cookie", kCookie));
  EXPECT_EQ(call("login", login_args()).json, R"("Unauthorized")");
  EXPECT_TRUE(has_session(state().api));
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

// verify_device takes the "user" member whenever the key is present; otherwise it decodes the
// whole body as the user.
TEST_F(AuthCommands, VerifyDeviceTakesTheUserMemberOrTheWholeAnswer) {
  const std::string user = user_text();
  struct {
    std::string answer;
    std::string expected;
    bool ok;
  } cases[] = {
      {write_json(Json{{"user", user_json()}}), user, true},
      {write_json(user_json()), user, true},
      // "user" is taken whatever it holds, even when the rest is a user record.
      {R"({"user":null,"id":7,"email":"a@example.org","is_verified":true,"created_at":"t"})",
       R"({"Decode":"invalid type: null, expected struct UserInfo"})", false},
      {"", R"({"Decode":"missing field `id`"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::filesystem::remove(session_file());
    // Every answer sets a cookie, so whether the file appears depends only on whether decoding
    // succeeded.
    service.enqueue("POST", "/api/auth/verify-device", FakeResponse::json(200, c.answer).with_header("set-cookie", kCookie));
    Answer answer = call("verify_device", Json{{"email", "a@example.org"}, {"code", "012345"}});
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.json, c.expected);
    // The session file exists exactly when the call succeeds.
    EXPECT_EQ(std::filesystem::exists(session_file()), c.ok);
  }
  // The code keeps its leading zero because it is sent as a string, and the command adds code_type
  // "login_device".
  EXPECT_EQ(service.requests().at(0).body, R"({"code":"012345","code_type":"login_device","email":"a@example.org"})");
}

// Any success status gives null, whether it is a 201 with an empty body or a 200 carrying an
// unexpected array.
TEST_F(AuthCommands, RegisterAndResendCodeAnswerNullForAnySuccess) {
  service.on("POST", "/api/auth/register", FakeResponse::json(201, ""));
  service.on("POST", "/api/auth/resend-code", FakeResponse::json(200, R"(["anything"])"));
  // The refCode argument is sent as ref_code, and the command adds an empty fingerprint.
  EXPECT_EQ(call("register", Json{{"email", "e"}, {"password", "p"}, {"refCode", ""}}).json, "null");
  EXPECT_EQ(call("resend_code", Json{{"email", "e"}}).json, "null");
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"email":"e","fingerprint":"","password":"p","ref_code":""})");
  // resend_code sends the same code_type that verify_device uses.
  EXPECT_EQ(requests[1].body, R"({"code_type":"login_device","email":"e"})");
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

// fail_data_dir makes the data folder unusable; both sign-ins still answer with the user, and no
// file appears.
TEST_F(AuthCommands, ASessionFileThatCannotBeWrittenDoesNotFailTheSignIn) {
  service.on("POST", "/api/auth/login", FakeResponse::json(200, write_json(Json{{"user", user_json()}})));
  service.on("POST", "/api/auth/verify-device", FakeResponse::json(200, write_json(user_json())));
  app->fail_data_dir("no data folder");
  EXPECT_EQ(call("login", login_args()).json, "{\"kind\":\"LoggedIn\",\"user\":" + user_text() + "}");
  EXPECT_EQ(call("verify_device", Json{{"email", "e"}, {"code", "1"}}).json, user_text());
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

}  // namespace
}  // namespace qv::testing
