// The account service client as the commands use it: the thirteen requests on the wire,
// answers through handle_response, and the session kept in "session.bin".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "api_client/api_client.hpp"
#include "api_client/cookie_jar.hpp"
#include "api_client/endpoints.hpp"
#include "api_client/session.hpp"
#include "build_settings.hpp"
#include "fake_account_service.hpp"
#include "temp_dir.hpp"
#include "platform/data_protection.hpp"
#include "run_task.hpp"

namespace qv {
namespace {

using testing::FakeAccountService;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::run_task;
using testing::TempDir;

// Every test gets fresh temporary config and data folders and its own fake service, so no session
// or cookie carries over from one test to another.
class ApiClientTest : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME decides which key protect_bytes uses. It must point at the fixture's folder
  // before any blob is made or client built, and the other-key case below depends on that.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }

  // Every build reads the session file from folder. Building after a save or a write_session_*
  // call therefore shows what a fresh start would load.
  ApiClient build() {
    auto api = build_api_client(folder, {service.base_url(), service.ca_pem()});
    EXPECT_TRUE(api) << (api ? "" : api.error());
    return *api;
  }
  std::filesystem::path session_file() const { return data_dir / "session.bin"; }
  // Writes raw bytes as the session file, creating the data folder first, so a test can place
  // blobs that were never protected or are cut short.
  void write_session_blob(const std::string& bytes) {
    std::filesystem::create_directories(data_dir);
    std::ofstream(session_file(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Runs the plain text through protect_bytes first, so a case can vary the text inside a blob the
  // client can open.
  void write_session_plain(const std::string& plain) {
    auto blob = protect_bytes(plain);
    ASSERT_TRUE(blob) << blob.error();
    write_session_blob(*blob);
  }
  // Sends one request to path with a handler that always answers 200, and returns that request's
  // Cookie header, or empty text when it had none. It returns "?" when the service saw no request,
  // so a wrong count also fails the comparison. Only the three paths named here send anything.
  std::string cookies_sent_to(const ApiClient& api, const std::string& path) {
    service.clear_requests();
    service.set_handler([](const FakeRequest&) { return FakeResponse::json(200, "{}"); });
    if (path == "/api/auth/refresh") (void)run_task(api_refresh(api));
    else if (path == "/api/user/sessions") (void)run_task(api_get_sessions(api));
    else if (path == "/api/payment/plans") (void)run_task(api_get_plans(api));
    auto seen = service.requests();
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? "?" : seen[0].header("cookie").value_or("");
  }

  TempDir config, data_root;
  // The data folder sits under a temporary root, and session.bin lies directly in it.
  std::filesystem::path data_dir = data_root.path() / "local" / settings::kAppIdentifier;
  // folder is an expected value, so one test can replace it with an error text.
  AppDataFolder folder = data_dir;
  FakeAccountService service;
};

// The exact body is compared byte for byte; nullopt means no body and no content-type header may
// be sent.
struct WireCase {
  const char* name;
  std::function<Task<ApiResult<Json>>(const ApiClient&)> call;
  const char* method;
  const char* target;
  std::optional<std::string> body;
};

// The bodies show keys in byte order, a null ref_code distinct from an empty one, and a verify
// code passed on untrimmed. They also show a payment id whose unreserved characters pass as they
// are while reserved bytes, spaces and non-ASCII bytes are percent-encoded.
TEST_F(ApiClientTest, TheThirteenRequestsOnTheWire) {
  const WireCase cases[] = {
      {"login", [](const ApiClient& a) { return api_login(a, "u@x.io", "pw \"1\""); }, "POST", "/api/auth/login",
       R"({"email":"u@x.io","password":"pw \"1\""})"},
      {"verify_device", [](const ApiClient& a) { return api_verify_device(a, "u@x.io", " 012345"); }, "POST",
       "/api/auth/verify-device", R"({"code":" 012345","code_type":"login_device","email":"u@x.io"})"},
      {"register without ref", [](const ApiClient& a) { return api_register(a, "u@x.io", "pw", std::nullopt); }, "POST",
       "/api/auth/register", R"({"email":"u@x.io","fingerprint":"","password":"pw","ref_code":null})"},
      {"register with empty ref", [](const ApiClient& a) { return api_register(a, "u@x.io", "pw", ""); }, "POST",
       "/api/auth/register", R"({"email":"u@x.io","fingerprint":"","password":"pw","ref_code":""})"},
      {"resend_code", [](const ApiClient& a) { return api_resend_code(a, "u@x.io"); }, "POST", "/api/auth/resend-code",
       R"({"code_type":"login_device","email":"u@x.io"})"},
      {"refresh", [](const ApiClient& a) { return api_refresh(a); }, "POST", "/api/auth/refresh", std::nullopt},
      {"logout", [](const ApiClient& a) { return api_logout(a); }, "POST", "/api/auth/logout", std::nullopt},
      {"sessions", [](const ApiClient& a) { return api_get_sessions(a); }, "GET", "/api/user/sessions", std::nullopt},
      {"revoke 42", [](const ApiClient& a) { return api_revoke_session(a, 42); }, "DELETE", "/api/user/sessions/42",
       std::nullopt},
      {"revoke -5", [](const ApiClient& a) { return api_revoke_session(a, -5); }, "DELETE", "/api/user/sessions/-5",
       std::nullopt},
      {"revoke 0", [](const ApiClient& a) { return api_revoke_session(a, 0); }, "DELETE", "/api/user/sessions/0",
       std::nullopt},
      {"plans", [](const ApiClient& a) { return api_get_plans(a); }, "GET", "/api/payment/plans", std::nullopt},
      {"create_payment", [](const ApiClient& a) { return api_create_payment(a, "pro_1m"); }, "POST",
       "/api/payment/create", R"({"plan_key":"pro_1m","return_url":"quorvanta://payment/done"})"},
      {"payment status plain", [](const ApiClient& a) { return api_payment_status(a, "2f9a-Bc_x.~"); }, "GET",
       "/api/payment/status/2f9a-Bc_x.~", std::nullopt},
      {"payment status reserved", [](const ApiClient& a) { return api_payment_status(a, "a/b?c#d %\xc3\xa9"); },
       "GET", "/api/payment/status/a%2Fb%3Fc%23d%20%25%C3%A9", std::nullopt},
      {"payment status empty", [](const ApiClient& a) { return api_payment_status(a, ""); }, "GET",
       "/api/payment/status/", std::nullopt},
  };
  const ApiClient api = build();
  // Every answer is 200 with an empty object, so each case checks only the request side.
  service.set_handler([](const FakeRequest&) { return FakeResponse::json(200, "{}"); });
  for (const auto& c : cases) {
    service.clear_requests();
    auto r = run_task(c.call(api));
    ASSERT_TRUE(r) << c.name;
    auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    const FakeRequest& req = seen[0];
    EXPECT_EQ(req.method, c.method) << c.name;
    EXPECT_EQ(req.target, c.target) << c.name;
    // Every request carries the same fixed user agent and accept header, and none carries
    // authorization or accept-encoding.
    EXPECT_EQ(req.header("user-agent"), "Quorvanta-VPN-Windows/0.1") << c.name;
    EXPECT_EQ(req.header("accept"), "*/*") << c.name;
    EXPECT_EQ(req.header_count("authorization"), 0u) << c.name;
    EXPECT_EQ(req.header_count("accept-encoding"), 0u) << c.name;
    EXPECT_EQ(req.header_count("cookie"), 0u) << c.name;  // first start: the jar is empty
    if (c.body) {
      EXPECT_EQ(req.body, *c.body) << c.name;
      EXPECT_EQ(req.header("content-type"), "application/json") << c.name;
    } else {
      EXPECT_EQ(req.body, "") << c.name;
      EXPECT_EQ(req.header_count("content-type"), 0u) << c.name;
    }
  }
}

// One answer is queued per case for the sessions request.
TEST_F(ApiClientTest, AnswersGoThroughTheSharedResponseHandling) {
  struct Case {
    FakeResponse answer;
    ApiResult<Json> expected;
  };
  // A readable 2xx body gives the parsed JSON, and an empty 204 gives an empty object. A JSON 401
  // is unauthorized whatever its detail, and a non-JSON error body is a decode error. Other JSON
  // errors give their detail, or "Request failed" when it is null or cut short. A body cut short
  // or announced far too long does not fail a 200 or a 401: the status alone decides.
  const Case cases[] = {
      {FakeResponse::json(200, R"({"a":1})"), Json{{"a", 1}}},
      {FakeResponse::json(204, ""), Json::object()},
      {FakeResponse::json(401, R"({"detail":"expired"})"), unexpected(ApiError::unauthorized())},
      {FakeResponse::text(401, "<html>no</html>", "text/html"), unexpected(ApiError::decode("?"))},
      {FakeResponse::text(500, "<html>oops</html>", "text/html"), unexpected(ApiError::decode("?"))},
      {FakeResponse::json(404, R"({"detail":"no such session"})"), unexpected(ApiError::api("no such session"))},
      {FakeResponse::json(500, R"({"detail":null})"), unexpected(ApiError::api("Request failed"))},
      {FakeResponse::close_mid_body(200, R"({"a")", 20), Json::object()},
      {FakeResponse::close_mid_body(401, R"({"a")", 20), unexpected(ApiError::unauthorized())},
      {FakeResponse::close_mid_body(500, R"({"detail":"x)", 40), unexpected(ApiError::api("Request failed"))},
      {FakeResponse::close_without_answer(), unexpected(ApiError::network("connection closed before the answer"))},
      // A body announced far past what the client takes cannot be read: the status decides.
      {FakeResponse::raw("HTTP/1.1 200 OK\r\ncontent-length: 1000000000000\r\n\r\n{\"a\":1}"), Json::object()},
      {FakeResponse::raw("HTTP/1.1 500 Oops\r\ncontent-length: 1000000000000\r\n\r\n{\"detail\":\"x\"}"),
       unexpected(ApiError::api("Request failed"))},
  };
  const ApiClient api = build();
  for (const auto& c : cases) {
    service.enqueue("GET", "/api/user/sessions", c.answer);
    auto r = run_task(api_get_sessions(api));
    // The status is attached to each message so that a failing case can be found in the table.
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.answer.status;
    if (r) {
      EXPECT_EQ(*r, *c.expected);
    } else if (c.expected.error().kind == ApiError::Kind::Decode) {
      EXPECT_EQ(r.error().kind, ApiError::Kind::Decode) << c.answer.body;
    } else {
      EXPECT_EQ(r.error(), c.expected.error()) << c.answer.status;
    }
  }
}

TEST_F(ApiClientTest, ANetworkFailureCarriesTheClientsText) {
  ApiClient api = build();
  // Port 99999 is outside the TCP port range, so the request fails before any connection and the
  // error carries the client's own text.
  api.base_url = "https://127.0.0.1:99999";
  auto r = run_task(api_logout(api));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ApiError::network("invalid URL"));
}

TEST_F(ApiClientTest, FetchReadsTheRecordsOrGivesDecode) {
  const ApiClient api = build();
  // fetch_me and fetch_subscription read typed records from the answer's JSON.
  service.enqueue("GET", "/api/auth/me",
                  FakeResponse::json(200, R"({"id":7,"email":"a@b.c","is_verified":true,"created_at":"t"})"));
  auto me = run_task(fetch_me(api));
  ASSERT_TRUE(me);
  EXPECT_EQ(me->id, 7);
  EXPECT_EQ(me->email, "a@b.c");

  // An id given as a string has the wrong type for the record, so the result is a decode error
  // rather than a partial record.
  service.enqueue("GET", "/api/auth/me", FakeResponse::json(200, R"({"id":"7"})"));
  auto bad = run_task(fetch_me(api));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ApiError::Kind::Decode);

  service.enqueue("GET", "/api/user/subscription", FakeResponse::json(200, R"({"has_subscription":false})"));
  auto sub = run_task(fetch_subscription(api));
  ASSERT_TRUE(sub);
  EXPECT_FALSE(sub->has_subscription);

  service.enqueue("GET", "/api/user/subscription", FakeResponse::json(401, R"({"detail":"x"})"));
  auto unauthorized = run_task(fetch_subscription(api));
  ASSERT_FALSE(unauthorized);
  EXPECT_EQ(unauthorized.error(), ApiError::unauthorized());

  // An empty 200 body cannot be read as the subscription record, so it fails as decode rather than
  // giving an empty record.
  service.enqueue("GET", "/api/user/subscription", FakeResponse::json(200, ""));
  auto empty = run_task(fetch_subscription(api));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, ApiError::Kind::Decode);
}

// Set-Cookie headers are stored even from error answers, a JSON 401 and an HTML 500 alike. Both
// cookies then count as a session and go out together on a later request, in the order they
// arrived.
TEST_F(ApiClientTest, CookiesOfErrorAnswersAreKept) {
  const ApiClient api = build();
  service.enqueue("POST", "/api/auth/login",
                  FakeResponse::json(401, R"({"detail":"bad password"})").with_header("set-cookie", "tries=1; Path=/"));
  service.enqueue("POST", "/api/auth/refresh",
                  FakeResponse::text(500, "<html/>", "text/html").with_header("set-cookie", "trace=9; Path=/"));
  EXPECT_EQ(run_task(api_login(api, "a", "b")).error(), ApiError::unauthorized());
  EXPECT_EQ(run_task(api_refresh(api)).error().kind, ApiError::Kind::Decode);
  EXPECT_TRUE(has_session(api));
  EXPECT_EQ(cookies_sent_to(api, "/api/payment/plans"), "tries=1; trace=9");
}

// A cookie without Path takes its default path from the directory of the request path,
// "/api/auth". It therefore goes only to auth requests, while the Path=/ cookie goes to every
// path.
TEST_F(ApiClientTest, ALoginCookieWithoutPathGoesToTheAuthPathsOnly) {
  const ApiClient api = build();
  service.enqueue("POST", "/api/auth/login",
                  FakeResponse::json(200, "{}").with_header("set-cookie", "access=a1; HttpOnly; Max-Age=600")
                      .with_header("set-cookie", "everywhere=e1; Path=/; Max-Age=600"));
  ASSERT_TRUE(run_task(api_login(api, "a", "b")));
  EXPECT_EQ(cookies_sent_to(api, "/api/auth/refresh"), "access=a1; everywhere=e1");
  EXPECT_EQ(cookies_sent_to(api, "/api/user/sessions"), "everywhere=e1");
  EXPECT_EQ(cookies_sent_to(api, "/api/payment/plans"), "everywhere=e1");
}

// This test logs in, saves, drops the client and builds a new one over the same folder. The cookie
// without Max-Age lives only as long as its client and does not come back. The refresh cookie's
// name does not appear in the file bytes, which shows the text is stored protected.
TEST_F(ApiClientTest, TheSessionSurvivesAFreshClient) {
  {
    const ApiClient api = build();
    EXPECT_TRUE(std::filesystem::is_directory(data_dir));  // made at start-up, though no file was read
    EXPECT_FALSE(has_session(api));
    service.enqueue("POST", "/api/auth/login",
                    FakeResponse::json(200, "{}")
                        .with_header("set-cookie", "access=a1; Max-Age=600")
                        .with_header("set-cookie", "refresh=r1; Path=/; Max-Age=3600; HttpOnly; Secure")
                        .with_header("set-cookie", "volatile=v1; Path=/"));
    ASSERT_TRUE(run_task(api_login(api, "a", "b")));
    save_session(api, folder);
  }
  ASSERT_TRUE(std::filesystem::exists(session_file()));
  // Only the protected blob is on disk.
  std::ifstream in(session_file(), std::ios::binary);
  const std::string on_disk((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(on_disk.find("refresh"), std::string::npos);

  const ApiClient again = build();
  EXPECT_TRUE(has_session(again));
  EXPECT_EQ(cookies_sent_to(again, "/api/auth/refresh"), "access=a1; refresh=r1");
  EXPECT_EQ(cookies_sent_to(again, "/api/user/sessions"), "refresh=r1");
}

TEST_F(ApiClientTest, ACookieTheSessionFileCannotCarryIsNotKept) {
  // The file is UTF-8 text: a cookie that is not UTF-8 would come back changed after a
  // restart. It is ignored when it arrives, so requests carry the same before and after.
  std::string before;
  {
    const ApiClient api = build();
    service.enqueue("POST", "/api/auth/login",
                    FakeResponse::json(200, "{}")
                        .with_header("set-cookie", "latin=caf\xE9; Path=/; Max-Age=600")
                        .with_header("set-cookie", "utf8=caf\xC3\xA9; Path=/; Max-Age=600"));
    ASSERT_TRUE(run_task(api_login(api, "a", "b")));
    before = cookies_sent_to(api, "/api/user/sessions");
    save_session(api, folder);
  }
  // Only the UTF-8 cookie was taken. The fresh client built from the saved file sends the same
  // header.
  EXPECT_EQ(before, "utf8=caf\xC3\xA9");
  EXPECT_EQ(cookies_sent_to(build(), "/api/user/sessions"), before);
}

// A cookie with no expiry lasts only for the client's life. A jar holding only such cookies
// therefore saves as empty text, and a fresh client finds no session.
TEST_F(ApiClientTest, AJarOfSessionCookiesOnlySavesAsNothing) {
  {
    const ApiClient api = build();
    service.enqueue("POST", "/api/auth/login", FakeResponse::json(200, "{}").with_header("set-cookie", "s=1; Path=/"));
    ASSERT_TRUE(run_task(api_login(api, "a", "b")));
    save_session(api, folder);
  }
  auto plain = read_session_file(folder);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "");
  EXPECT_FALSE(has_session(build()));
}

TEST_F(ApiClientTest, AnUnusableSessionFileStartsSignedOut) {
  // Two session lines for the same cookie, one expiring far ahead and one long past. Each line is
  // a JSON object, and the file ends with a newline.
  const std::string good =
      R"({"raw_cookie":"a=1","path":["/",true],"domain":{"HostOnly":"127.0.0.1"},"expires":{"AtUtc":"2999-01-01T00:00:00Z"}})";
  const std::string expired =
      R"({"raw_cookie":"a=1","path":["/",true],"domain":{"HostOnly":"127.0.0.1"},"expires":{"AtUtc":"2000-01-01T00:00:00Z"}})";
  // The good file alone signs in, so each failure below is the file's fault.
  write_session_plain(good + "\n");
  EXPECT_TRUE(has_session(build()));

  // Any flaw rejects the whole file, not just the bad line: a malformed line among good ones, a
  // stray empty line, only expired cookies, an empty or never-protected file, a truncated blob, or
  // a blob protected under another key.
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"one bad line among good ones", [&] { write_session_plain(good + "\n{\"raw_cookie\":1}\n" + good + "\n"); }},
      {"a good line and an empty line", [&] { write_session_plain(good + "\n\n"); }},
      {"only expired cookies", [&] { write_session_plain(expired + "\n"); }},
      {"an empty file", [&] { write_session_blob(""); }},
      {"plain text, never protected", [&] { write_session_blob(good + "\n"); }},
      {"a truncated blob",
       [&] {
         auto blob = protect_bytes(good + "\n");
         write_session_blob(blob->substr(0, blob->size() - 5));
       }},
      {"a blob protected with another key",
       [&] {
         // Protecting under another XDG_CONFIG_HOME yields a blob the fixture's key cannot open.
         // The variable is restored before writing, so the client builds under the original key.
         TempDir other;
         ::setenv("XDG_CONFIG_HOME", other.path().c_str(), 1);
         auto blob = protect_bytes(good + "\n");
         ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
         write_session_blob(*blob);
       }},
  };
  for (const auto& c : cases) {
    c.make();
    const ApiClient api = build();
    EXPECT_FALSE(has_session(api)) << c.what;
    EXPECT_TRUE(std::filesystem::exists(session_file())) << c.what;  // left alone until the next save
  }
}

TEST_F(ApiClientTest, AFolderThatCannotBeFoundStartsSignedOut) {
  // Without a data folder the client still builds and starts signed out, and every session-file
  // operation reports failure. The path error is the folder's own text.
  folder = unexpected(std::string("no folder"));
  const ApiClient api = build();
  EXPECT_FALSE(has_session(api));
  EXPECT_FALSE(read_session_file(folder));
  EXPECT_FALSE(write_session_file(folder, "x"));
  EXPECT_EQ(session_file_path(folder).error(), "no folder");
}

TEST_F(ApiClientTest, ClearSessionEmptiesTheJarAndDeletesTheFile) {
  const ApiClient api = build();
  clear_session(api, folder);  // no file yet: nothing to report
  EXPECT_FALSE(has_session(api));

  service.enqueue("POST", "/api/auth/login",
                  FakeResponse::json(200, "{}").with_header("set-cookie", "a=1; Path=/; Max-Age=600"));
  ASSERT_TRUE(run_task(api_login(api, "a", "b")));
  save_session(api, folder);
  ASSERT_TRUE(std::filesystem::exists(session_file()));
  clear_session(api, folder);
  EXPECT_FALSE(has_session(api));
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_EQ(cookies_sent_to(api, "/api/payment/plans"), "");  // the client shares the emptied jar
}

// has_session still reports a cookie that has expired, but saving leaves it out, so the file holds
// empty text.
TEST_F(ApiClientTest, HasSessionCountsExpiredCookies) {
  const ApiClient api = build();
  service.enqueue("GET", "/api/user/sessions", FakeResponse::json(200, "[]").with_header("set-cookie", "a=1; Max-Age=1"));
  ASSERT_TRUE(run_task(api_get_sessions(api)));
  api.cookie_jar->with_store([](CookieStore& store) {
    // Age the cookie rather than wait: put it back with an expiry in the past.
    StoredCookie old;
    // The jar holds only the cookie from the sessions answer, so old ends up as that cookie.
    store.for_each([&](const StoredCookie& c) { old = c; });
    old.expires = cookie_clock_now() - std::chrono::seconds{5};
    store.insert(old, cookie_clock_now());
  });
  EXPECT_TRUE(has_session(api));
  save_session(api, folder);
  EXPECT_EQ(read_session_file(folder), std::optional<std::string>(""));
}

// build_api_client fails only when the HTTP client cannot be built, here from CA text with no
// certificate. A missing or unusable session file never fails it, as the tests above show.
TEST_F(ApiClientTest, BuildFailsOnlyWhenTheHttpClientCannotBeBuilt) {
  auto api = build_api_client(folder, {service.base_url(), std::string("no certificates here")});
  ASSERT_FALSE(api);
  EXPECT_EQ(api.error(), "no usable root certificate in the trust anchors");
}

}  // namespace
}  // namespace qv
