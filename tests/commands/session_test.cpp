// try_resume_session, logout, get_sessions and revoke_session.
#include <gtest/gtest.h>

#include "api_client/session.hpp"
#include "core_test.hpp"
#include "platform/files.hpp"

namespace qv::testing {
namespace {

// Fixture for the session commands. sign_in leaves a cookie in the jar and a session file on disk,
// then clears the request log so each test sees only its own requests.
class SessionCommands : public CoreTest {
 protected:
  // Signs in so that the jar holds a cookie and "session.bin" exists.
  void sign_in() {
    // enqueue serves only this one login, which leaves later login answers free for the test to
    // set.
    service.enqueue("POST", "/api/auth/login",
                    FakeResponse::json(200, write_json(Json{{"user", user_json()}}))
                        .with_header("set-cookie", "sid=abc; Path=/; Max-Age=3600"));
    // An ASSERT inside a void helper returns only from the helper; the calling test carries on
    // after a failure here.
    ASSERT_TRUE(call("login", Json{{"email", "a@example.org"}, {"password", "pw"}}).ok);
    ASSERT_TRUE(std::filesystem::exists(session_file()));
    service.clear_requests();
  }
  // Each request becomes "METHOD path", in the order the service received them.
  std::vector<std::string> request_paths() {
    std::vector<std::string> paths;
    for (const auto& r : service.requests()) paths.push_back(r.method + " " + r.path);
    return paths;
  }
};

// With no cookie in the jar, the command answers null without asking the service.
TEST_F(SessionCommands, ResumeWithAnEmptyJarAsksNothing) {
  EXPECT_EQ(call("try_resume_session").json, "null");
  EXPECT_TRUE(service.requests().empty());
}

// try_resume_session first asks /api/auth/me. On any failure (a 401, a 500 or a body that is not
// JSON) it posts one refresh, and if the refresh is accepted (204, {} or an empty body) it asks
// /me once more. A refused or unreadable refresh ends in null, and so does a second failing /me,
// with no further refresh. The answer is a success in every case.
TEST_F(SessionCommands, ResumeTriesOneRefreshAfterAnyFailure) {
  const std::string me = write_json(user_json());
  const std::vector<std::string> me_only{"GET /api/auth/me"};
  const std::vector<std::string> refreshed{"GET /api/auth/me", "POST /api/auth/refresh", "GET /api/auth/me"};
  const std::vector<std::string> refresh_failed{"GET /api/auth/me", "POST /api/auth/refresh"};
  struct {
    const char* name;
    std::vector<FakeResponse> me_answers;
    std::vector<FakeResponse> refresh_answers;
    std::string expected;
    std::vector<std::string> requests;
  } cases[] = {
      {"signed in", {FakeResponse::json(200, me)}, {}, user_text(), me_only},
      {"401 then refresh", {FakeResponse::json(401, "{}"), FakeResponse::json(200, me)}, {FakeResponse::json(204, "")},
       user_text(), refreshed},
      {"500 then refresh", {FakeResponse::json(500, "{}"), FakeResponse::json(200, me)}, {FakeResponse::json(200, "{}")},
       user_text(), refreshed},
      {"not JSON then refresh", {FakeResponse::text(200, "<html>"), FakeResponse::json(200, me)},
       {FakeResponse::json(200, "")}, user_text(), refreshed},
      {"refresh refused", {FakeResponse::json(401, "{}")}, {FakeResponse::json(401, "{}")}, "null", refresh_failed},
      {"refresh not JSON", {FakeResponse::json(401, "{}")}, {FakeResponse::text(200, "ok")}, "null", refresh_failed},
      {"second me fails", {FakeResponse::json(401, "{}"), FakeResponse::json(401, "{}")},
       {FakeResponse::json(200, "{}")}, "null", refreshed},
  };
  // sign_in runs once for all cases, so the session must survive each case for the next one.
  sign_in();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_requests();
    // The /me answers are used in case order: the first request gets the first answer, and the
    // retry gets the second.
    for (auto& r : c.me_answers) service.enqueue("GET", "/api/auth/me", std::move(r));
    for (auto& r : c.refresh_answers) service.enqueue("POST", "/api/auth/refresh", std::move(r));
    Answer answer = call("try_resume_session");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, c.expected);
    EXPECT_EQ(request_paths(), c.requests);
    // Nothing here signs the user out.
    EXPECT_TRUE(has_session(state().api));
    // A failed resume clears neither the jar nor the file.
    EXPECT_TRUE(std::filesystem::exists(session_file()));
  }
}

// When the address refuses connections, the resume answers null, and both the session and the
// saved file stay exactly as they were.
TEST_F(SessionCommands, ResumeWithTheServiceUnreachableKeepsTheSession) {
  sign_in();
  const std::string saved = *read_file(session_file());
  FakeAppHandle offline(data_dir, resource_dir);
  // The second app reads the same saved session but points at unreachable_base_url.
  ASSERT_TRUE(setup_app(offline, ApiClientOptions{unreachable_base_url(), service.ca_pem()}));
  ASSERT_TRUE(has_session(offline.app_state()->api));

  // start_call returns a pending call, and get waits for its answer.
  EXPECT_EQ(start_call(offline, "try_resume_session").get().json, "null");
  EXPECT_TRUE(has_session(offline.app_state()->api));
  EXPECT_EQ(*read_file(session_file()), saved);
}

// Logout succeeds locally even when the service answers 500. The engine stops, its config file is
// removed, the session file and jar are cleared, and vpn_status reads disconnected.
TEST_F(SessionCommands, LogoutWhileConnectedStopsTheEngineAndForgetsTheSession) {
  sign_in();
  service.on("GET", "/api/user/subscription",
             FakeResponse::json(200, write_json(subscription_with(Json::array({server("s1", "One", good_link())})))));
  ASSERT_TRUE(call("connect_vpn").ok);
  // connect_vpn can answer before the engine starts, so the test polls the engine count.
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));
  ASSERT_TRUE(std::filesystem::exists(config_file()));

  service.on("POST", "/api/auth/logout", FakeResponse::json(500, "oops"));
  Answer answer = call("logout");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(running_engines(), 0);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_FALSE(has_session(state().api));
  EXPECT_EQ(call("vpn_status").json,
            R"({"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null})");

  // The same client goes on: a new sign-in sends the new cookie.
  service.clear_requests();
  // After logout the same client signs in again; the last check shows the jar sends only the new
  // cookie and not sid=abc.
  service.enqueue("POST", "/api/auth/login", FakeResponse::json(200, write_json(Json{{"user", user_json()}}))
                                                 .with_header("set-cookie", "sid=new; Path=/; Max-Age=3600"));
  ASSERT_TRUE(call("login", Json{{"email", "a@example.org"}, {"password", "pw"}}).ok);
  service.on("GET", "/api/user/sessions", FakeResponse::json(200, "[]"));
  ASSERT_TRUE(call("get_sessions").ok);
  // back() is the get_sessions request, the last one sent.
  EXPECT_EQ(service.requests().back().header("cookie"), "sid=new");
}

// A connection closed without an answer is treated like any other logout failure.
TEST_F(SessionCommands, LogoutWithTheServiceUnreachableStillSignsOut) {
  sign_in();
  service.on("POST", "/api/auth/logout", FakeResponse::close_without_answer());
  EXPECT_EQ(call("logout").json, "null");
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_FALSE(has_session(state().api));
}

// A service that never answers the sign-out holds it only briefly: then the user is signed
// out locally as always. No other request gets a limit.
TEST_F(SessionCommands, LogoutWhenTheServiceNeverAnswersSignsOutAfterAShortWait) {
  using std::chrono::milliseconds;
  sign_in();
  FakeAppHandle impatient(data_dir, resource_dir);
  ApiClientOptions options{service.base_url(), service.ca_pem()};
  // sign_out_wait limits only the logout request, and 300 ms keeps the test short.
  options.sign_out_wait = milliseconds(300);
  ASSERT_TRUE(setup_app(impatient, options));
  ASSERT_TRUE(has_session(impatient.app_state()->api));
  service.on("GET", "/api/user/subscription",
             FakeResponse::json(200, write_json(subscription_with(Json::array({server("s1", "One", good_link())})))));
  ASSERT_TRUE(start_call(impatient, "connect_vpn").get().ok);
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));

  service.on("POST", "/api/auth/logout", FakeResponse::hang());
  // The sessions request also hangs, to show that the logout wait does not cut it off.
  service.on("GET", "/api/user/sessions", FakeResponse::hang());
  PendingCall sessions = start_call(impatient, "get_sessions");
  PendingCall out = start_call(impatient, "logout");
  // 20 seconds is a loose upper bound; with a 300 ms wait the answer comes long before.
  ASSERT_TRUE(out.answered_within(milliseconds(20000)));
  EXPECT_EQ(out.get().json, "null");
  EXPECT_FALSE(has_session(impatient.app_state()->api));
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_EQ(running_engines(), 0);
  EXPECT_FALSE(std::filesystem::exists(config_file()));

  // The call is still pending a second later, so get_sessions has no time limit.
  EXPECT_FALSE(sessions.answered_within(milliseconds(1000)));
  // Releasing the hung answers closes their connections, which get_sessions reports as a Network
  // error.
  service.release_hung();
  EXPECT_EQ(sessions.get().json, R"({"Network":"connection closed before the answer"})");
}

// The list decodes whole or not at all: one bad row fails the call with that row's error. Each row
// gains is_current, which is false when the service leaves it out. An empty body is read as a map
// and fails as not a sequence.
TEST_F(SessionCommands, GetSessionsReadsTheListOrFailsWhole) {
  // device_name holds escaped quotes, to show they are written back escaped.
  const char* row = R"({"id":3,"device_name":"PC \"1\"","ip_address":"10.0.0.1","last_seen":"l","created_at":"c"})";
  struct {
    std::string answer;
    std::string expected;
    bool ok;
  } cases[] = {
      {"[]", "[]", true},
      {std::string("[") + row + "]",
       R"([{"id":3,"device_name":"PC \"1\"","ip_address":"10.0.0.1","last_seen":"l","created_at":"c","is_current":false}])",
       true},
      {"", R"({"Decode":"invalid type: map, expected a sequence"})", false},
      {std::string("[") + row + R"(,{"id":4,"device_name":"d","last_seen":"l","created_at":"c"}])",
       R"({"Decode":"missing field `ip_address`"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    service.enqueue("GET", "/api/user/sessions", FakeResponse::json(200, c.answer));
    Answer answer = call("get_sessions");
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.json, c.expected);
  }
}

// The id goes into the path as given, including 0 and negative numbers. A 404 with a detail gives
// Api, a 404 with an empty body gives "Request failed", and a 401 gives "Unauthorized".
TEST_F(SessionCommands, RevokeSessionAnswersNullOrTheServiceError) {
  // Each path is queued on its own, so every call gets the answer meant for its id.
  service.enqueue("DELETE", "/api/user/sessions/42", FakeResponse::json(200, R"({"ok":true})"));
  service.enqueue("DELETE", "/api/user/sessions/0", FakeResponse::json(404, R"({"detail":"Сессия не найдена"})"));
  service.enqueue("DELETE", "/api/user/sessions/-7", FakeResponse::json(404, ""));
  service.enqueue("DELETE", "/api/user/sessions/5", FakeResponse::json(401, ""));
  EXPECT_EQ(call("revoke_session", Json{{"sessionId", 42}}).json, "null");
  EXPECT_EQ(call("revoke_session", Json{{"sessionId", 0}}).json, R"({"Api":"Сессия не найдена"})");
  EXPECT_EQ(call("revoke_session", Json{{"sessionId", -7}}).json, R"({"Api":"Request failed"})");
  EXPECT_EQ(call("revoke_session", Json{{"sessionId", 5}}).json, R"("Unauthorized")");
}

}  // namespace
}  // namespace qv::testing
