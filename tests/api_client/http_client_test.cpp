// The HTTP layer against the stand-in service: wire form, TLS checks, redirects,
// connection reuse and the failures a request can meet.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "api_client/cookie_jar.hpp"
#include "api_client/cookie_store.hpp"
#include "api_client/http_answer.hpp"
#include "api_client/http_client.hpp"
#include "api_client/http_pool.hpp"
#include "eventually.hpp"
#include "fake_account_service.hpp"
#include "platform/testing/descriptor_limit_probe.hpp"
#include "run_task.hpp"

namespace qv {
namespace {

using testing::FakeAccountService;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::FakeServiceOptions;
using testing::run_task;

// Each test runs its own FakeAccountService and a client that trusts that service's certificate
// authority and keeps cookies in jar.
class HttpClientTest : public ::testing::Test {
 protected:
  // Returns nullptr when creation fails, after marking the test failed with the error text.
  std::shared_ptr<HttpClient> make_client(const std::string& ca_pem) {
    auto client = HttpClient::create({"test-agent/1", jar, ca_pem});
    EXPECT_TRUE(client) << (client ? "" : client.error());
    return client ? *client : nullptr;
  }
  // Runs a body-less GET with no extra headers to completion and returns its result.
  HttpResult get(const std::string& url) { return run_task(client->request({"GET", url, {}, std::nullopt})); }

  // Members are built in declaration order, so service and jar exist before client is made from
  // service.ca_pem() and jar.
  FakeAccountService service;
  std::shared_ptr<CookieJar> jar = std::make_shared<CookieJar>();
  std::shared_ptr<HttpClient> client = make_client(service.ca_pem());
};

TEST_F(HttpClientTest, SendsOnlyTheHeadersHttpNeedsPlusAgentAcceptAndBodyType) {
  service.on("POST", "/p", FakeResponse::json(200, "{}"));
  service.on("GET", "/g", FakeResponse::json(200, "{}"));
  // content-type is the caller's own header; the content-length of 7 is the length of {"a":1}.
  auto post = run_task(client->request({"POST", service.base_url() + "/p", {{"content-type", "application/json"}}, "{\"a\":1}"}));
  ASSERT_TRUE(post) << post.error();
  // The query goes on the wire, the fragment never does.
  auto got = get(service.base_url() + "/g?x=1#frag");
  ASSERT_TRUE(got) << got.error();

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  const std::string host = "127.0.0.1:" + std::to_string(service.port());
  // The exact list in this order: host with port, agent, accept, then the body's headers; nothing
  // else is sent.
  const testing::HeaderList post_headers{{"host", host},
                                         {"user-agent", "test-agent/1"},
                                         {"accept", "*/*"},
                                         {"content-type", "application/json"},
                                         {"content-length", "7"}};
  EXPECT_EQ(seen[0].headers, post_headers);
  EXPECT_EQ(seen[0].body, "{\"a\":1}");
  const testing::HeaderList get_headers{{"host", host}, {"user-agent", "test-agent/1"}, {"accept", "*/*"}};
  EXPECT_EQ(seen[1].headers, get_headers);
  // target is the path and query only.
  EXPECT_EQ(seen[1].target, "/g?x=1");
}

TEST_F(HttpClientTest, PostWithoutBodySaysContentLengthZeroDeleteSaysNothing) {
  ASSERT_TRUE(run_task(client->request({"POST", service.base_url() + "/a", {}, std::nullopt})));
  ASSERT_TRUE(run_task(client->request({"DELETE", service.base_url() + "/b", {}, std::nullopt})));
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  // A POST without a body still states a zero length; a DELETE states none.
  EXPECT_EQ(seen[0].header("content-length"), "0");
  EXPECT_EQ(seen[1].header_count("content-length"), 0u);
  EXPECT_EQ(seen[1].method, "DELETE");
}

TEST_F(HttpClientTest, GivesStatusHeadersAndBody) {
  service.on("GET", "/x", FakeResponse::text(418, "teapot").with_header("x-a", "1"));
  auto r = get(service.base_url() + "/x");
  ASSERT_TRUE(r) << r.error();
  // Any status comes back as a result; 418 is not turned into an error.
  EXPECT_EQ(r->status, 418u);
  EXPECT_EQ(r->body, "teapot");
  // The extra header is among the answer's headers.
  EXPECT_NE(std::find(r->headers.begin(), r->headers.end(), std::pair<std::string, std::string>{"x-a", "1"}),
            r->headers.end());
}

TEST_F(HttpClientTest, ReusesOneConnectionForSequentialRequests) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(get(service.base_url() + "/k"));
  // Five answers over one connection: each request reused the connection the one before had left.
  EXPECT_EQ(service.connection_count(), 1u);
}

TEST_F(HttpClientTest, OffersOnlyHttp11AndNoServerNameForAnAddress) {
  ASSERT_TRUE(get(service.base_url() + "/"));
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  // Only http/1.1 is offered, and a host given as an IP address gets an empty server name.
  EXPECT_EQ(seen[0].alpn_offered, "http/1.1");
  EXPECT_EQ(seen[0].sni, "");
}

TEST_F(HttpClientTest, SendsTheServerNameForADnsName) {
  auto r = get("https://localhost:" + std::to_string(service.port()) + "/");
  ASSERT_TRUE(r) << r.error();
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sni, "localhost");
  // The host header carries the name and the port as written in the URL.
  EXPECT_EQ(seen[0].header("host"), "localhost:" + std::to_string(service.port()));
}

TEST_F(HttpClientTest, ReadsABodyAsLongAsItsCap) {
  // Exactly kMaxAnswerBody bytes must still arrive in full.
  const std::string big(kMaxAnswerBody, 'x');
  service.on("GET", "/big", FakeResponse::text(200, big));
  auto r = get(service.base_url() + "/big");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->body->size(), big.size());
}

TEST_F(HttpClientTest, ABodyCutOffMidwayIsUnreadableButTheAnswerStands) {
  // A 500 whose connection closes partway through its body, with a cookie in its head.
  service.enqueue("GET", "/cut",
                  FakeResponse::close_mid_body(500, R"({"detail":"par)", 40).with_header("set-cookie", "cut=1; Path=/"));
  auto r = get(service.base_url() + "/cut");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 500u);
  // The status stands while the body is absent.
  EXPECT_FALSE(r->body);
  // The head's cookie was stored even though the body never arrived.
  EXPECT_EQ(jar->header_for({true, "127.0.0.1", "/"}), "cut=1");
  // The broken connection is not pooled: the next request opens a new one and works.
  ASSERT_TRUE(get(service.base_url() + "/after"));
  // Two connections: the broken one was not reused.
  EXPECT_EQ(service.connection_count(), 2u);
}

TEST_F(HttpClientTest, StoresEverySetCookieOfAnAnswerWhateverItsStatus) {
  service.on("POST", "/api/auth/login",
             FakeResponse::json(401, R"({"detail":"no"})")
                 .with_header("set-cookie", "a=1; Path=/")
                 .with_header("Set-Cookie", "b=2; Path=/")
                 .with_header("SET-COOKIE", "c=3"));
  // A 401 answer: its cookies are stored all the same.
  auto r = run_task(client->request({"POST", service.base_url() + "/api/auth/login", {}, "{}"}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401u);
  // c has the default path /api/auth, longer than the others' "/", so it goes first.
  EXPECT_EQ(jar->header_for({true, "127.0.0.1", "/api/auth/me"}), "c=3; a=1; b=2");
  ASSERT_TRUE(get(service.base_url() + "/api/auth/me"));
  // The next request to that path sends them in that same order.
  EXPECT_EQ(service.requests().back().header("cookie"), "c=3; a=1; b=2");
}

// Interim answers come before the final one on the same connection: the request gets the
// final answer and its cookies, and the connection carries the next request's own answer.
TEST_F(HttpClientTest, InterimAnswersAreSkippedAndTheFinalAnswerIsTheRequestsOwn) {
  const std::string early_hints = "HTTP/1.1 103 Early Hints\r\nlink: </app.css>; rel=preload\r\nset-cookie: hint=1; Path=/\r\n\r\n";
  const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
  // A 103 carrying its own cookie, a bare 100, and a 100 followed by two 103s.
  const std::string cases[] = {early_hints, proceed, proceed + early_hints + early_hints};
  for (const auto& interim : cases) {
    service.clear_requests();
    // A fresh client and jar for each case, so no connection or cookie from an earlier case
    // carries over.
    auto own_jar = std::make_shared<CookieJar>();
    auto fresh = HttpClient::create({"a", own_jar, service.ca_pem()});
    ASSERT_TRUE(fresh);
    // The interim heads go out first and the final answer 200 ms later.
    service.enqueue("POST", "/api/auth/login",
                    FakeResponse::json(200, R"({"signed_in":true})")
                        .with_header("set-cookie", "session=s1; Path=/")
                        .after_interim(interim, std::chrono::milliseconds(200)));
    // Queued second; had an interim head been taken as the login's answer, the final login answer
    // would be read as this request's.
    service.enqueue("GET", "/api/payment/status/7", FakeResponse::json(200, R"({"status":"succeeded"})"));
    auto login = run_task((*fresh)->request({"POST", service.base_url() + "/api/auth/login", {}, "{}"}));
    auto status = run_task((*fresh)->request({"GET", service.base_url() + "/api/payment/status/7", {}, std::nullopt}));
    ASSERT_TRUE(login) << login.error();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(login->status, 200u);
    EXPECT_EQ(login->body, R"({"signed_in":true})");
    EXPECT_EQ(status->body, R"({"status":"succeeded"})");
    // Only the final answer's cookies count; an interim head is a hint, not the answer.
    EXPECT_EQ(own_jar->header_for({true, "127.0.0.1", "/api/user/me"}), "session=s1");
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 2u);
    // Both requests on one connection: the interim heads left nothing unread on it.
    EXPECT_EQ(seen[0].connection_id, seen[1].connection_id);
  }
}

TEST_F(HttpClientTest, ASwitchOfProtocolsOrEndlessInterimAnswersEndTheRequest) {
  std::string endless;
  // 1000 bare 103 heads, more than the client takes before a final answer.
  for (int i = 0; i < 1000; ++i) endless += "HTTP/1.1 103 Early Hints\r\n\r\n";
  struct Case {
    std::string interim;
    std::string error;
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\nconnection: upgrade\r\n\r\n",
       "the server switched to another protocol"},
      {endless, "too many interim answers"},
  };
  for (const auto& c : cases) {
    // The 200 after the interim heads must never be read as the answer.
    service.enqueue("GET", "/u", FakeResponse::json(200, "{}").after_interim(c.interim));
    auto r = get(service.base_url() + "/u");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    // The connection is spent: the next request opens a new one and gets its own answer.
    const auto before = service.connection_count();
    service.enqueue("GET", "/v", FakeResponse::json(200, R"({"v":1})"));
    auto next = get(service.base_url() + "/v");
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->body, R"({"v":1})");
    // The spent connection was dropped, so the next request opens exactly one more.
    EXPECT_EQ(service.connection_count(), before + 1);
  }
}

// Answers no real service sends. Each ends its own request (an answer whose body cannot
// be read, or no answer at all) and nothing else: the client serves the next request.
TEST_F(HttpClientTest, HostileAnswersEndOnlyTheirOwnRequest) {
  // 70000 bytes, more than one head field may hold.
  const std::string huge(70000, 'x');
  struct Case {
    const char* name;
    std::string answer;
    std::optional<unsigned> status;  // nullopt: no answer, the error below
    const char* error = "";
  } cases[] = {
      {"content-length of a terabyte", "HTTP/1.1 200 OK\r\ncontent-length: 1000000000000\r\n\r\n{}", 200u},
      {"a chunk of a terabyte", "HTTP/1.1 500 Oops\r\ntransfer-encoding: chunked\r\n\r\nE8D4A51000\r\n{}", 500u},
      {"a set-cookie of 70 KB", "HTTP/1.1 200 OK\r\nset-cookie: a=" + huge + "\r\ncontent-length: 2\r\n\r\n{}",
       std::nullopt, "invalid answer: header limit exceeded"},
      {"a field name of 70 KB", "HTTP/1.1 200 OK\r\n" + huge + ": 1\r\ncontent-length: 2\r\n\r\n{}", std::nullopt,
       "invalid answer: header limit exceeded"},
      {"a trailer of 70 KB", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nx-t: " + huge + "\r\n\r\n",
       200u},
  };
  // /ok answers the check made after each hostile case.
  service.on("GET", "/ok", FakeResponse::json(200, "{}"));
  for (const auto& c : cases) {
    // The hostile bytes go out as they stand, with no framing added.
    service.enqueue("GET", "/hostile", FakeResponse::raw(c.answer));
    auto r = get(service.base_url() + "/hostile");
    if (c.status) {
      // These cases keep their status: the head was read, only the body was lost.
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(r->status, *c.status) << c.name;
      EXPECT_FALSE(r->body) << c.name;  // unreadable: the status decides
    } else {
      // These fail outright: the head itself went past its limit.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // After each hostile answer the client must still serve a normal request.
    auto next = get(service.base_url() + "/ok");
    ASSERT_TRUE(next) << c.name << ": " << next.error();
    EXPECT_EQ(next->body, "{}") << c.name;
  }
  // The oversized set-cookie was never stored, so the jar has nothing for the origin.
  EXPECT_EQ(jar->header_for({true, "127.0.0.1", "/"}), "");
}

TEST_F(HttpClientTest, AnAnswerSettingThousandsOfCookiesLeavesEveryRequestWorking) {
  FakeResponse login = FakeResponse::json(200, "{}");
  // 3000 cookies in one answer, each with Path=/.
  for (int i = 0; i < 3000; ++i) login.with_header("set-cookie", "c" + std::to_string(i) + "=1; Path=/");
  service.enqueue("POST", "/api/auth/login", std::move(login));
  ASSERT_TRUE(run_task(client->request({"POST", service.base_url() + "/api/auth/login", {}, "{}"})));
  for (int i = 0; i < 3; ++i) {
    // Three later requests each carry the capped cookie header and succeed.
    auto r = get(service.base_url() + "/api/user/sessions");
    ASSERT_TRUE(r) << r.error();
  }
  // The domain keeps its latest cookies, in the order they came.
  std::string expected;
  // Only the last kMaxCookiesPerDomain survive: with a cap of N the header runs from c(3000 - N)
  // to c2999, oldest first.
  for (int i = 3000 - static_cast<int>(kMaxCookiesPerDomain); i < 3000; ++i)
    expected += (expected.empty() ? "c" : "; c") + std::to_string(i) + "=1";
  // The last request sent carries exactly the kept cookies.
  EXPECT_EQ(service.requests().back().header("cookie"), expected);
}

TEST_F(HttpClientTest, TheLargestCookieHeaderTheJarAllowsGoesOut) {
  FakeResponse login = FakeResponse::json(200, "{}");
  std::string expected;
  for (std::size_t i = 0; i < kMaxCookiesPerDomain; ++i) {
    // Names c100, c101 and on stay four characters while the count is at most 900.
    const std::string name = "c" + std::to_string(100 + i);  // all names of one length
    // The value is sized so that "name=value; Path=/" is exactly kMaxCookieBytes: the name, the 9
    // bytes of "=; Path=/" and the value add up to the cap.
    const std::string value(kMaxCookieBytes - name.size() - std::string("=; Path=/").size(), 'v');
    login.with_header("set-cookie", name + "=" + value + "; Path=/");
    // The expected header holds every cookie at full length, in the order set, without attributes.
    expected += (expected.empty() ? "" : "; ") + name + "=" + value;
  }
  service.enqueue("POST", "/api/auth/login", std::move(login));
  ASSERT_TRUE(run_task(client->request({"POST", service.base_url() + "/api/auth/login", {}, "{}"})));
  auto r = get(service.base_url() + "/api/user/sessions");
  ASSERT_TRUE(r) << r.error();
  // The largest header the jar can build must go out whole and be accepted.
  EXPECT_EQ(service.requests().back().header("cookie"), expected);
}

TEST_F(HttpClientTest, NoCookieHeaderWhenTheJarHasNothingForTheUrl) {
  ASSERT_TRUE(get(service.base_url() + "/x"));
  // An empty jar adds no cookie header, not even an empty one.
  EXPECT_EQ(service.requests().back().header_count("cookie"), 0u);
}

TEST_F(HttpClientTest, RedirectsChangeMethodLikeABrowser) {
  // For each redirect status and method: the method of the second request and whether the body and
  // content-type follow it.
  struct Case {
    unsigned status;
    const char* method;
    const char* then_method;
    bool keeps_body;
  } cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
      {307, "POST", "POST", true}, {308, "POST", "POST", true}, {303, "DELETE", "GET", false},
      {301, "DELETE", "DELETE", false},
  };
  for (const auto& c : cases) {
    service.clear_requests();
    // Only the first request gets the redirect; every later one is answered by the handler, which
    // echoes its method.
    service.enqueue(c.method, "/from", FakeResponse::redirect(c.status, "/to"));
    service.set_handler([](const FakeRequest& r) { return FakeResponse::json(200, R"({"m":")" + r.method + "\"}"); });
    HttpRequest request{c.method, service.base_url() + "/from", {{"content-type", "application/json"}}, std::nullopt};
    // Only the POST cases carry a body; the DELETE cases send none.
    if (std::string(c.method) == "POST") request.body = R"({"k":1})";
    auto r = run_task(client->request(request));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200u);
    auto seen = service.requests();
    ASSERT_EQ(seen.size(), 2u) << c.status;
    EXPECT_EQ(seen[1].method, c.then_method) << c.status << " " << c.method;
    EXPECT_EQ(seen[1].path, "/to");
    if (c.keeps_body) {
      EXPECT_EQ(seen[1].body, R"({"k":1})") << c.status;
      EXPECT_EQ(seen[1].header("content-type"), "application/json") << c.status;
    } else if (std::string(c.then_method) == "GET") {
      EXPECT_EQ(seen[1].body, "") << c.status;
      EXPECT_EQ(seen[1].header_count("content-type"), 0u) << c.status;
      EXPECT_EQ(seen[1].header_count("content-length"), 0u) << c.status;
    }
  }
}

TEST_F(HttpClientTest, ResolvesLocationAgainstTheCurrentUrl) {
  struct Case {
    const char* from;
    const char* location;
    const char* target;
  } cases[] = {
      {"/a/b/c", "d", "/a/b/d"},       {"/a/b/c", "../x?y=1", "/a/x?y=1"}, {"/a/b", "/abs", "/abs"},
      {"/a/b", "?q=2", "/a/b?q=2"},     {"/a/b", "/frag#part", "/frag"},
  };
  for (const auto& c : cases) {
    service.clear_requests();
    // The redirect is registered under the path alone, the part before any '?'.
    service.enqueue("GET", std::string(c.from).substr(0, std::string(c.from).find('?')),
                    FakeResponse::redirect(302, c.location));
    // The first URL may carry a query; Location is resolved against the whole URL.
    ASSERT_TRUE(get(service.base_url() + c.from));
    auto seen = service.requests();
    ASSERT_EQ(seen.size(), 2u) << c.location;
    // "d" against /a/b/c replaces the last segment, giving /a/b/d; "../x?y=1" climbs one level; a
    // fragment in Location is dropped.
    EXPECT_EQ(seen[1].target, c.target) << c.location;
  }
  // An absolute Location to another origin: a separate server, its own connection.
  FakeAccountService other;
  // The two authorities' PEM texts are joined so the client trusts both servers.
  auto both = HttpClient::create({"a", jar, service.ca_pem() + other.ca_pem()});
  ASSERT_TRUE(both);
  service.enqueue("GET", "/away", FakeResponse::redirect(308, other.base_url() + "/landed"));
  auto r = run_task((*both)->request({"GET", service.base_url() + "/away", {}, std::nullopt}));
  ASSERT_TRUE(r) << r.error();
  // The hop to the other origin reached the other server exactly once.
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].path, "/landed");
  // Host names the second server's port, not the first's.
  EXPECT_EQ(other.requests()[0].header("host"), "127.0.0.1:" + std::to_string(other.port()));
}

TEST_F(HttpClientTest, FollowsTenRedirectsAndFailsOnTheEleventh) {
  service.set_handler([](const FakeRequest& r) {
    // Path "/n" redirects to "/n-1" down to "/0", which answers 200.
    const int n = std::stoi(r.path.substr(1));
    return n == 0 ? FakeResponse::json(200, "{}") : FakeResponse::redirect(302, "/" + std::to_string(n - 1));
  });
  auto ten = get(service.base_url() + "/10");
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten->status, 200u);
  // From /10: ten redirects and the final answer, 11 requests in all.
  EXPECT_EQ(service.requests().size(), 11u);

  service.clear_requests();
  auto eleven = get(service.base_url() + "/11");
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error(), "too many redirects");
  // From /11: all 11 requests got redirects, and the 11th redirect fails the request without a
  // 12th request going out.
  EXPECT_EQ(service.requests().size(), 11u);
}

TEST_F(HttpClientTest, EachHopGetsTheCookiesThatMatchItAndStoresItsOwn) {
  service.enqueue("POST", "/api/auth/login",
                  FakeResponse::redirect(303, "/api/user/home").with_header("set-cookie", "auth=1")
                      .with_header("set-cookie", "all=1; Path=/"));
  // user=1 is limited to /api/user, which the last hop, /api/auth/done, is not under.
  service.enqueue("GET", "/api/user/home",
                  FakeResponse::redirect(302, "/api/auth/done").with_header("set-cookie", "user=1; Path=/api/user"));
  // auth=1 has no path, so its default path is /api/auth; all=1 covers every path.
  auto r = run_task(client->request({"POST", service.base_url() + "/api/auth/login", {}, "{}"}));
  ASSERT_TRUE(r) << r.error();
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The first hop went out with an empty jar.
  EXPECT_EQ(seen[0].header_count("cookie"), 0u);
  // /api/user/home matches only all=1.
  EXPECT_EQ(seen[1].header("cookie"), "all=1");
  // /api/auth/done matches auth=1 and all=1, and auth's longer path puts it first.
  EXPECT_EQ(seen[2].header("cookie"), "auth=1; all=1");
}

TEST_F(HttpClientTest, ARedirectWithoutLocationIsTheAnswer) {
  service.on("GET", "/r", FakeResponse::text(302, "moved"));
  auto r = get(service.base_url() + "/r");
  // Without a Location a 302 is not followed and is the answer itself.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302u);
  EXPECT_EQ(r->body, "moved");
}

// The service acts on a request and its answer is lost (the connection, a reused one,
// closes first). Sending it again would do the work twice or, as here, turn a DELETE that
// was carried out into "Not Found": a request that went out is never sent again.
TEST_F(HttpClientTest, ARequestThatWentOutIsNeverSentAgain) {
  for (const char* method : {"GET", "DELETE", "POST"}) {
    service.clear_requests();
    // Created with a null jar.
    auto fresh = HttpClient::create({"a", nullptr, service.ca_pem()});
    ASSERT_TRUE(fresh);
    auto carried_out = std::make_shared<std::atomic<bool>>(false);
    // The first request to /api/user/sessions/5 closes the connection without an answer; any later
    // one gets 404, so a resend would surface as that 404 instead of the error.
    service.set_handler([carried_out](const FakeRequest& r) {
      if (r.path != "/api/user/sessions/5") return FakeResponse::json(200, "{}");
      // exchange returns the old value and sets true, so only the first call sees false.
      if (carried_out->exchange(true)) return FakeResponse::json(404, R"({"detail":"Not Found"})");
      return FakeResponse::close_without_answer();
    });
    // The warm-up leaves a pooled connection, so the next request goes out on a reused one.
    ASSERT_TRUE(run_task((*fresh)->request({"GET", service.base_url() + "/warm", {}, std::nullopt})));
    auto r = run_task((*fresh)->request({method, service.base_url() + "/api/user/sessions/5", {}, std::nullopt}));
    // r->status is streamed only when the assertion fails, which is when r holds an answer.
    ASSERT_FALSE(r) << method << ": status " << r->status;
    EXPECT_EQ(r.error(), "connection closed before the answer") << method;
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 2u) << method;
    // Two requests over one connection: no second attempt, on a new connection or the old one.
    EXPECT_EQ(seen[0].connection_id, seen[1].connection_id) << method;
  }
}

TEST_F(HttpClientTest, AConnectionTheServerClosedWhileIdleIsNotReused) {
  // Built in a lambda so drop_after can be set before the answer is queued: the connection closes
  // after this answer.
  service.enqueue("GET", "/d", [] {
    auto r = FakeResponse::json(200, "{}");
    r.drop_after = true;
    return r;
  }());
  ASSERT_TRUE(get(service.base_url() + "/d"));
  // Give the close time to arrive; whether it has or not, the request must succeed.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto r = get(service.base_url() + "/d");
  ASSERT_TRUE(r) << r.error();
  // The second request went out on a new connection, with no attempt wasted on the closed one: two
  // connections and two requests.
  EXPECT_EQ(service.connection_count(), 2u);
  EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(HttpClientTest, ANewConnectionClosedBeforeTheAnswerFailsWithoutRetry) {
  service.on("POST", "/c", FakeResponse::close_without_answer());
  auto r = run_task(client->request({"POST", service.base_url() + "/c", {}, "{}"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "connection closed before the answer");
  // One request only: a close on a fresh connection is not retried either.
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(HttpClientTest, FailuresBeforeAnyAnswerAreDescribed) {
  // A port that was free a moment ago: nobody listens there.
  std::uint16_t closed_port;
  {
    // The service is destroyed at the end of the block, leaving its port with no listener.
    FakeAccountService gone;
    closed_port = gone.port();
  }
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {"not a url", "invalid URL"},
      {"https://", "invalid URL"},
      {"https://h st/", "invalid URL"},
      {"https://127.0.0.1:99999/", "invalid URL"},
      {"http://127.0.0.1/", "unsupported URL scheme: http"},
      {"ftp://127.0.0.1/", "unsupported URL scheme: ftp"},
      {"https://127.0.0.1:" + std::to_string(closed_port) + "/", "connection refused by 127.0.0.1:" + std::to_string(closed_port)},
  };
  // 99999 is past the highest port, 65535, so that URL is invalid rather than refused; plain http
  // and ftp fail on their scheme alone.
  for (const auto& c : cases) {
    auto r = get(c.url);
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error(), c.error) << c.url;
  }
}

TEST_F(HttpClientTest, AHungRequestHoldsNoThreadWhileFiftyOthersComplete) {
  service.on("GET", "/hang", FakeResponse::hang());
  service.on("GET", "/ok", FakeResponse::json(200, "{}"));
  std::promise<HttpResult> hung;
  // send hands the result to a callback instead of blocking the caller.
  client->send({"GET", service.base_url() + "/hang", {}, std::nullopt}, [&](HttpResult r) { hung.set_value(std::move(r)); });
  // Waits until the hung request has reached the service before the others start.
  ASSERT_TRUE(service.wait_for_requests(1));

  constexpr int kOthers = 50;
  std::vector<std::promise<HttpResult>> done(kOthers);
  // Each callback fills its own promise; done is never resized, so the references stay valid.
  for (auto& p : done) client->send({"GET", service.base_url() + "/ok", {}, std::nullopt}, [&p](HttpResult r) { p.set_value(std::move(r)); });
  for (auto& p : done) {
    auto r = p.get_future().get();
    // Each of the 50 must succeed while the hung request is still open.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200u);
  }
  auto hung_future = hung.get_future();
  // Still unanswered after all 50 others completed.
  EXPECT_EQ(hung_future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // Once released, the hung request ends with the closed-connection error.
  service.release_hung();
  auto r = hung_future.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "connection closed before the answer");
}

// Every origin a redirect leads to leaves a connection behind; the pool keeps few in all,
// closing the one idle the longest.
TEST(HttpClientPool, RedirectsThroughManyOriginsKeepFewConnectionsOpen) {
  constexpr int kOrigins = 40;
  // 40 extra ports, each its own origin.
  FakeAccountService service(FakeServiceOptions{{"localhost"}, {"127.0.0.1"}, kOrigins});
  const auto ports = service.extra_ports();
  // Hop i goes to port i with path /hop/i.
  auto url = [ports](int i) { return "https://127.0.0.1:" + std::to_string(ports[i]) + "/hop/" + std::to_string(i); };
  service.set_handler([url](const FakeRequest& r) {
    // "/hop/" is five characters, so the rest of the path is the hop number.
    const int i = std::stoi(r.path.substr(5));
    // Ten hops a request: the most a request follows.
    return i % 10 == 9 ? FakeResponse::json(200, "{}") : FakeResponse::redirect(307, url(i + 1));
  });
  auto client = HttpClient::create({"a", nullptr, service.ca_pem()});
  ASSERT_TRUE(client);
  // Starts 0, 10, 20 and 30: four requests of ten hops each, every hop to a new origin.
  for (int start = 0; start < kOrigins; start += 10) {
    // Each chain of ten hops ends on a 200.
    auto r = run_task((*client)->request({"GET", url(start), {}, std::nullopt}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200u);
  }
  // 40 origins, 40 connections, one each.
  EXPECT_EQ(service.connection_count(), static_cast<std::size_t>(kOrigins));
  // Left idle, all but kMaxIdle connections are closed; eventually allows for the closes reaching
  // the server after the requests end.
  EXPECT_TRUE(testing::eventually([&] { return service.open_connection_count() == ConnectionPool::kMaxIdle; }))
      << service.open_connection_count() << " connections open";

  // The origin used last still has its connection; the first one's was closed.
  for (int i : {kOrigins - 1, 9}) ASSERT_TRUE(run_task((*client)->request({"GET", url(i), {}, std::nullopt})));
  // Origin 39 reused its pooled connection while origin 9 needed a new one: one more connection in
  // all.
  EXPECT_EQ(service.connection_count(), static_cast<std::size_t>(kOrigins) + 1);
}

// With no descriptor left, a request fails with the system's own text, and the next one
// works once descriptors are free again. In a process of its own, whose limit it lowers.
TEST(HttpClientDescriptors, ARequestThatGetsNoDescriptorFailsWithTheSystemsText) {
  // The threadsafe style runs the death test in a newly started process instead of a fork of this
  // multithreaded one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Codes 2 to 5 mark a failed setup step, 1 a wrong outcome; the starved request's error is
  // printed in brackets for the pattern to match.
  EXPECT_EXIT(
      {
        FakeAccountService service;
        auto warm = HttpClient::create({"a", nullptr, service.ca_pem()});
        auto client = HttpClient::create({"a", nullptr, service.ca_pem()});
        if (!warm || !client) std::_Exit(2);
        // The runtime and its I/O are running, as in a program that has served requests.
        if (!run_task((*warm)->request({"GET", service.base_url() + "/", {}, std::nullopt}))) std::_Exit(3);
        const auto limit = testing::descriptor_limit();
        if (!limit || !testing::run_out_of_descriptors()) std::_Exit(4);
        auto starved = run_task((*client)->request({"GET", service.base_url() + "/", {}, std::nullopt}));
        if (!testing::set_descriptor_soft_limit(limit->soft)) std::_Exit(5);
        auto again = run_task((*client)->request({"GET", service.base_url() + "/", {}, std::nullopt}));
        std::fprintf(stderr, "[%s]\n", starved ? "answered" : starved.error().c_str());
        std::_Exit(!starved && again ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "\\[cannot connect to 127\\.0\\.0\\.1:[0-9]+: Too many open files\\]");
}

// A time limit is the caller's choice for one request; past it the request fails and the
// client goes on. Requests without one wait as long as the connection lives.
TEST_F(HttpClientTest, OnlyARequestGivenATimeLimitStopsWaiting) {
  using std::chrono::milliseconds;
  service.on("POST", "/hang", FakeResponse::hang());
  service.on("GET", "/ok", FakeResponse::json(200, R"({"ok":1})"));
  std::promise<HttpResult> unlimited;
  // No time limit: this one waits until released.
  client->send({"POST", service.base_url() + "/hang", {}, std::nullopt}, [&](HttpResult r) { unlimited.set_value(std::move(r)); });
  ASSERT_TRUE(service.wait_for_requests(1));

  const auto start = std::chrono::steady_clock::now();
  // The same hung path, given 300 ms.
  auto limited = run_task(client->request({"POST", service.base_url() + "/hang", {}, std::nullopt}, milliseconds(300)));
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error(), "no answer within 300 ms");
  // It waited at least the limit before failing.
  EXPECT_GE(waited, milliseconds(300));

  // An answer within the limit is the answer; the request without a limit still waits.
  auto quick = run_task(client->request({"GET", service.base_url() + "/ok", {}, std::nullopt}, milliseconds(60000)));
  ASSERT_TRUE(quick) << quick.error();
  EXPECT_EQ(quick->body, R"({"ok":1})");
  auto pending = unlimited.get_future();
  // The request without a limit is still waiting after the limited one failed.
  EXPECT_EQ(pending.wait_for(milliseconds(0)), std::future_status::timeout);
  service.release_hung();
  // After the release it fails rather than getting an answer.
  EXPECT_FALSE(pending.get());
}

TEST(HttpClientTls, RefusesACertificateForAnotherNameOrAddress) {
  FakeAccountService other_names(FakeServiceOptions{{"other.example"}, {"127.0.0.2"}});
  auto client = HttpClient::create({"a", nullptr, other_names.ca_pem()});
  ASSERT_TRUE(client);
  const std::string port = std::to_string(other_names.port());
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {"https://127.0.0.1:" + port + "/", "TLS handshake failed: IP address mismatch"},
      {"https://localhost:" + port + "/", "TLS handshake failed: hostname mismatch"},
  };
  for (const auto& c : cases) {
    auto r = run_task((*client)->request({"GET", c.url, {}, std::nullopt}));
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error(), c.error) << c.url;
  }
  // Both handshakes failed before any request reached the service.
  EXPECT_TRUE(other_names.requests().empty());
}

TEST(HttpClientTls, RefusesACertificateFromAnUntrustedAuthority) {
  FakeAccountService a, b;
  // Trusts only b's authority, then connects to a.
  auto client = HttpClient::create({"a", nullptr, b.ca_pem()});
  ASSERT_TRUE(client);
  auto r = run_task((*client)->request({"GET", a.base_url() + "/", {}, std::nullopt}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "TLS handshake failed: unable to get local issuer certificate");
}

TEST(HttpClientTls, TheCompiledInBundleDoesNotTrustATestAuthority) {
  FakeAccountService a;
  // With no PEM given the client uses its compiled-in bundle.
  auto client = HttpClient::create({"a", nullptr, std::nullopt});
  ASSERT_TRUE(client) << client.error();
  auto r = run_task((*client)->request({"GET", a.base_url() + "/", {}, std::nullopt}));
  ASSERT_FALSE(r);
  // rfind at position 0 only checks that the error starts with this prefix.
  EXPECT_EQ(r.error().rfind("TLS handshake failed: ", 0), 0u) << r.error();
}

TEST(HttpClientCreate, FailsWithoutAnyCertificate) {
  // Text that is not PEM gives no certificate to trust, so creation fails.
  auto client = HttpClient::create({"a", nullptr, std::string("not a certificate")});
  ASSERT_FALSE(client);
}

}  // namespace
}  // namespace qv
