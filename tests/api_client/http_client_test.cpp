// The HTTP layer against the stand-in service: wire form, TLS checks, redirects,
// connection reuse and the failures a request can meet.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "api_client/cookie_jar.hpp"
#include "api_client/http_client.hpp"
#include "fake_account_service.hpp"
#include "run_task.hpp"

namespace qv {
namespace {

using testing::FakeAccountService;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::FakeServiceOptions;
using testing::run_task;

class HttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<HttpClient> make_client(const std::string& ca_pem) {
    auto client = HttpClient::create({"test-agent/1", jar, ca_pem});
    EXPECT_TRUE(client) << (client ? "" : client.error());
    return client ? *client : nullptr;
  }
  HttpResult get(const std::string& url) { return run_task(client->request({"GET", url, {}, std::nullopt})); }

  FakeAccountService service;
  std::shared_ptr<CookieJar> jar = std::make_shared<CookieJar>();
  std::shared_ptr<HttpClient> client = make_client(service.ca_pem());
};

TEST_F(HttpClientTest, SendsOnlyTheHeadersHttpNeedsPlusAgentAcceptAndBodyType) {
  service.on("POST", "/p", FakeResponse::json(200, "{}"));
  service.on("GET", "/g", FakeResponse::json(200, "{}"));
  auto post = run_task(client->request({"POST", service.base_url() + "/p", {{"content-type", "application/json"}}, "{\"a\":1}"}));
  ASSERT_TRUE(post) << post.error();
  auto got = get(service.base_url() + "/g?x=1#frag");
  ASSERT_TRUE(got) << got.error();

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  const std::string host = "127.0.0.1:" + std::to_string(service.port());
  const testing::HeaderList post_headers{{"host", host},
                                         {"user-agent", "test-agent/1"},
                                         {"accept", "*/*"},
                                         {"content-type", "application/json"},
                                         {"content-length", "7"}};
  EXPECT_EQ(seen[0].headers, post_headers);
  EXPECT_EQ(seen[0].body, "{\"a\":1}");
  const testing::HeaderList get_headers{{"host", host}, {"user-agent", "test-agent/1"}, {"accept", "*/*"}};
  EXPECT_EQ(seen[1].headers, get_headers);
  EXPECT_EQ(seen[1].target, "/g?x=1");
}

TEST_F(HttpClientTest, PostWithoutBodySaysContentLengthZeroDeleteSaysNothing) {
  ASSERT_TRUE(run_task(client->request({"POST", service.base_url() + "/a", {}, std::nullopt})));
  ASSERT_TRUE(run_task(client->request({"DELETE", service.base_url() + "/b", {}, std::nullopt})));
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("content-length"), "0");
  EXPECT_EQ(seen[1].header_count("content-length"), 0u);
  EXPECT_EQ(seen[1].method, "DELETE");
}

TEST_F(HttpClientTest, GivesStatusHeadersAndBody) {
  service.on("GET", "/x", FakeResponse::text(418, "teapot").with_header("x-a", "1"));
  auto r = get(service.base_url() + "/x");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 418u);
  EXPECT_EQ(r->body, "teapot");
  EXPECT_NE(std::find(r->headers.begin(), r->headers.end(), std::pair<std::string, std::string>{"x-a", "1"}),
            r->headers.end());
}

TEST_F(HttpClientTest, ReusesOneConnectionForSequentialRequests) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(get(service.base_url() + "/k"));
  EXPECT_EQ(service.connection_count(), 1u);
}

TEST_F(HttpClientTest, OffersOnlyHttp11AndNoServerNameForAnAddress) {
  ASSERT_TRUE(get(service.base_url() + "/"));
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].alpn_offered, "http/1.1");
  EXPECT_EQ(seen[0].sni, "");
}

TEST_F(HttpClientTest, SendsTheServerNameForADnsName) {
  auto r = get("https://localhost:" + std::to_string(service.port()) + "/");
  ASSERT_TRUE(r) << r.error();
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sni, "localhost");
  EXPECT_EQ(seen[0].header("host"), "localhost:" + std::to_string(service.port()));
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
  EXPECT_TRUE(other_names.requests().empty());
}

TEST(HttpClientTls, RefusesACertificateFromAnUntrustedAuthority) {
  FakeAccountService a, b;
  auto client = HttpClient::create({"a", nullptr, b.ca_pem()});
  ASSERT_TRUE(client);
  auto r = run_task((*client)->request({"GET", a.base_url() + "/", {}, std::nullopt}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "TLS handshake failed: unable to get local issuer certificate");
}

TEST(HttpClientTls, TheCompiledInBundleDoesNotTrustATestAuthority) {
  FakeAccountService a;
  auto client = HttpClient::create({"a", nullptr, std::nullopt});
  ASSERT_TRUE(client) << client.error();
  auto r = run_task((*client)->request({"GET", a.base_url() + "/", {}, std::nullopt}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("TLS handshake failed: ", 0), 0u) << r.error();
}

TEST(HttpClientCreate, FailsWithoutAnyCertificate) {
  auto client = HttpClient::create({"a", nullptr, std::string("not a certificate")});
  ASSERT_FALSE(client);
}

}  // namespace
}  // namespace qv
