// Storing cookies from answers and choosing them for requests.
#include <gtest/gtest.h>

#include "api_client/cookie_parse.hpp"
#include "api_client/cookie_store.hpp"

namespace qv {
namespace {

using namespace std::chrono;

// All stores and lookups happen at noon UTC on 2026-05-01 unless a test adds an offset.
const CookieTime kNow = sys_days{year{2026} / 5 / 1} + hours{12};

// Requests default to secure, which matters for the Secure-cookie test.
CookieUrl url(std::string host, std::string path, bool secure = true) { return {secure, std::move(host), std::move(path)}; }

// The default path is the request path up to its last '/'. It is "/" when that leaves nothing or
// the path does not start with '/', and a trailing slash is dropped, so "/a/b/" gives "/a/b".
TEST(CookieMatching, DefaultPathIsTheRequestPathsDirectory) {
  struct Case {
    const char* request_path;
    const char* expected;
  } cases[] = {{"/api/auth/login", "/api/auth"}, {"/login", "/"}, {"/", "/"}, {"", "/"}, {"x/y", "/"}, {"/a/b/", "/a/b"}};
  for (const auto& c : cases) EXPECT_EQ(default_cookie_path(c.request_path), c.expected) << c.request_path;
}

// A cookie path matches an equal request path, or a longer one only at a '/' boundary: either the
// cookie path ends in '/' or the next request character is '/'. So "/api/authx" does not match
// "/api/auth".
TEST(CookieMatching, PathMatch) {
  struct Case {
    const char* request;
    const char* cookie;
    bool matches;
  } cases[] = {
      {"/api/auth", "/api/auth", true},     {"/api/auth/me", "/api/auth", true}, {"/api/authx", "/api/auth", false},
      {"/api/user/x", "/api/auth", false},  {"/anything", "/", true},            {"/api/auth/me", "/api/auth/", true},
      {"/api", "/api/auth", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_matches(c.request, c.cookie), c.matches) << c.request << " vs " << c.cookie;
}

TEST(CookieMatching, DomainMatch) {
  struct Case {
    const char* host;
    const char* domain;
    bool matches;
  } cases[] = {
      {"example.com", "example.com", true},   {"api.example.com", "example.com", true},
      {"badexample.com", "example.com", false}, {"example.com", "api.example.com", false},
      {"10.0.0.1", "10.0.0.1", true},  // addresses match only themselves
      {"127.0.0.1", "0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(domain_matches(c.host, c.domain), c.matches) << c.host << " vs " << c.domain;
}

// "auth" has no Path, so it takes /api/auth from the login URL and goes only to /api/auth/...
// requests. In the header it comes before "all" because its path is longer.
TEST(CookieStore, LoginCookieWithoutPathStaysUnderTheAuthPaths) {
  CookieStore store;
  ASSERT_TRUE(store.store("auth=1", url("svc.test", "/api/auth/login"), kNow));
  ASSERT_TRUE(store.store("all=2; Path=/", url("svc.test", "/api/auth/login"), kNow));
  EXPECT_EQ(store.header_for(url("svc.test", "/api/auth/me"), kNow), "auth=1; all=2");
  EXPECT_EQ(store.header_for(url("svc.test", "/api/auth/refresh"), kNow), "auth=1; all=2");
  EXPECT_EQ(store.header_for(url("svc.test", "/api/user/subscription"), kNow), "all=2");
  EXPECT_EQ(store.header_for(url("svc.test", "/api/payment/plans"), kNow), "all=2");
}

TEST(CookieStore, HostOnlyAndDomainCookies) {
  CookieStore store;
  ASSERT_TRUE(store.store("host=1; Path=/", url("svc.example.com", "/"), kNow));
  ASSERT_TRUE(store.store("wide=2; Domain=example.com; Path=/", url("svc.example.com", "/"), kNow));
  EXPECT_EQ(store.header_for(url("svc.example.com", "/"), kNow), "host=1; wide=2");
  EXPECT_EQ(store.header_for(url("other.example.com", "/"), kNow), "wide=2");
  EXPECT_EQ(store.header_for(url("example.com", "/"), kNow), "wide=2");
  EXPECT_EQ(store.header_for(url("example.org", "/"), kNow), "");
}

// The Domain value is lowercased and loses a leading dot. A value of "." or an empty one leaves
// the cookie host-only on the request host. An empty Domain is ignored by the parser, so an
// earlier non-empty one still applies.
TEST(CookieStore, DomainAttributeBecomesADomainOrNothing) {
  struct Case {
    const char* set_cookie;
    DomainKind kind;
    const char* domain;
  } cases[] = {
      {"a=1; Domain=.Example.COM", DomainKind::Suffix, "example.com"},
      {"a=1; Domain=svc.example.com", DomainKind::Suffix, "svc.example.com"},
      {"a=1; Domain=.", DomainKind::HostOnly, "svc.example.com"},
      {"a=1; Domain=", DomainKind::HostOnly, "svc.example.com"},
      {"a=1; Domain=example.com; Domain=", DomainKind::Suffix, "example.com"},  // an empty one is ignored
  };
  for (const auto& c : cases) {
    CookieStore store;
    ASSERT_TRUE(store.store(c.set_cookie, url("svc.example.com", "/"), kNow)) << c.set_cookie;
    store.for_each([&](const StoredCookie& s) {
      EXPECT_EQ(s.domain_kind, c.kind) << c.set_cookie;
      EXPECT_EQ(s.domain, c.domain) << c.set_cookie;
    });
  }
}

// store refuses a domain the request host does not match: another domain, a subdomain of the host,
// part of an IP address, or ".." (which leaves ".example.com" after one dot is removed). It
// returns false and the jar stays empty.
TEST(CookieStore, RefusesADomainThatDoesNotMatchTheHost) {
  CookieStore store;
  EXPECT_FALSE(store.store("a=1; Domain=other.com", url("svc.example.com", "/"), kNow));
  EXPECT_FALSE(store.store("a=1; Domain=sub.svc.example.com", url("svc.example.com", "/"), kNow));
  EXPECT_FALSE(store.store("a=1; Domain=0.0.1", url("127.0.0.1", "/"), kNow));
  EXPECT_FALSE(store.store("a=1; Domain=..example.com", url("svc.example.com", "/"), kNow));
  EXPECT_TRUE(store.empty());
}

// The cookie is stored from a secure request but sent only when the request is secure too.
TEST(CookieStore, SecureCookiesOnlyOverHttps) {
  CookieStore store;
  ASSERT_TRUE(store.store("s=1; Secure; Path=/", url("svc.test", "/"), kNow));
  EXPECT_EQ(store.header_for(url("svc.test", "/"), kNow), "s=1");
  EXPECT_EQ(store.header_for(url("svc.test", "/", false), kNow), "");
}

// A cookie's key is domain, path and name: the same path replaces the cookie, another path adds
// one. "a=3" on /api is listed first because its path is longer.
TEST(CookieStore, OneCookiePerDomainPathAndName) {
  CookieStore store;
  const auto u = url("svc.test", "/api/auth/login");
  ASSERT_TRUE(store.store("a=1; Path=/", u, kNow));
  ASSERT_TRUE(store.store("a=2; Path=/", u, kNow));
  ASSERT_TRUE(store.store("a=3; Path=/api", u, kNow));  // another path: another cookie
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(store.header_for(url("svc.test", "/api/x"), kNow), "a=3; a=2");  // longer path first
}

// Replacing "first" keeps it ahead of "second" although the new value was stored last; cookies
// with equal paths keep the order in which their names were first stored.
TEST(CookieStore, ReplacedCookieKeepsItsPlaceAmongEqualPaths) {
  CookieStore store;
  const auto u = url("svc.test", "/");
  ASSERT_TRUE(store.store("first=1", u, kNow));
  ASSERT_TRUE(store.store("second=1", u, kNow));
  ASSERT_TRUE(store.store("first=2", u, kNow));
  EXPECT_EQ(store.header_for(u, kNow), "first=2; second=1");
}

// A Set-Cookie already expired at kNow removes the stored cookie with the same key and is not
// stored itself, yet store still returns true. An Expires exactly at kNow counts as expired.
TEST(CookieStore, AnExpiredSetCookieRemovesTheStoredOne) {
  struct Case {
    const char* removal;
  } cases[] = {{"sid=; Max-Age=0"}, {"sid=; Max-Age=-1"}, {"sid=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
               {"sid=x; Expires=Fri, 01 May 2026 12:00:00 GMT"}};  // exactly now counts as expired
  for (const auto& c : cases) {
    CookieStore store;
    const auto u = url("svc.test", "/");
    ASSERT_TRUE(store.store("sid=1; Path=/", u, kNow));
    ASSERT_TRUE(store.store(c.removal, u, kNow));
    EXPECT_TRUE(store.empty()) << c.removal;
  }
}

// Max-Age overrides Expires whichever comes first. "c" has Max-Age=0 and is never kept, and the
// kept cookies expire at kNow+60, not in 1970.
TEST(CookieStore, MaxAgeWinsOverExpiresWhateverTheOrder) {
  CookieStore store;
  const auto u = url("svc.test", "/");
  ASSERT_TRUE(store.store("a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", u, kNow));
  ASSERT_TRUE(store.store("b=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60", u, kNow));
  ASSERT_TRUE(store.store("c=1; Expires=Thu, 01 Jan 2099 00:00:00 GMT; Max-Age=0", u, kNow));
  EXPECT_EQ(store.header_for(u, kNow), "a=1; b=1");
  std::optional<CookieTime> expiry;
  store.for_each([&](const StoredCookie& c) { expiry = c.expires; });
  EXPECT_EQ(expiry, kNow + seconds{60});
}

// A cookie stops being sent at exactly its expiry (kNow+10), but header_for leaves it in the jar.
TEST(CookieStore, ExpiredCookiesStayButAreNotSent) {
  CookieStore store;
  const auto u = url("svc.test", "/");
  ASSERT_TRUE(store.store("a=1; Max-Age=10", u, kNow));
  EXPECT_EQ(store.header_for(u, kNow + seconds{9}), "a=1");
  EXPECT_EQ(store.header_for(u, kNow + seconds{10}), "");
  EXPECT_FALSE(store.empty());
}

// A Max-Age too large to add to kNow saturates at latest_cookie_time() instead of overflowing.
TEST(CookieStore, HugeMaxAgeStopsAtTheLastWritableSecond) {
  CookieStore store;
  ASSERT_TRUE(store.store("a=1; Max-Age=99999999999999999999", url("svc.test", "/"), kNow));
  store.for_each([&](const StoredCookie& c) { EXPECT_EQ(c.expires, latest_cookie_time()); });
}

// kMaxCookieBytes covers the whole Set-Cookie text, so "a=" plus kMaxCookieBytes-2 value bytes
// fits and one more byte is refused. The text must also be valid UTF-8 in the value or any
// attribute; the encoded surrogate ED A0 80 is not.
TEST(CookieStore, IgnoresACookieLongerThanTheLimitOrNotUtf8) {
  const std::string fits = "a=" + std::string(kMaxCookieBytes - 2, 'v');
  struct Case {
    std::string text;
    bool stored;
  } cases[] = {
      {fits, true},
      {fits + "v", false},
      {"a=caf\xC3\xA9; Path=/", true},
      {"a=caf\xE9", false},            // Latin-1, not UTF-8: the session file could not carry it
      {"a=1; Path=/caf\xE9", false},   // in an attribute just as well
      {"a=\xED\xA0\x80", false},      // an encoded surrogate
  };
  for (const auto& c : cases) {
    CookieStore store;
    EXPECT_EQ(store.store(c.text, url("svc.test", "/"), kNow), c.stored) << c.text.substr(0, 20);
    EXPECT_EQ(store.size(), c.stored ? 1u : 0u) << c.text.substr(0, 20);
  }
}

// Splits the header on "; " and collects each name followed by a space, so a search for "c2 "
// cannot match "c20".
std::string names_sent(CookieStore& store, const CookieUrl& to) {
  const std::string header = store.header_for(to, kNow);
  std::string names;
  for (std::string_view rest = header; !rest.empty();) {
    const auto end = rest.find("; ");
    const auto pair = rest.substr(0, end);
    names += std::string(pair.substr(0, pair.find('='))) + " ";
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
  }
  return names;
}

// One host is filled to the per-domain limit with names alternating between /even and /odd. The
// request to /odd/x marks the odd ones as used and re-storing c0 refreshes it, so adding "new"
// evicts c2, the least recently used. The limit is per domain, so another host's cookie adds one
// beyond it.
TEST(CookieStore, AFullDomainLetsItsLeastRecentlyUsedCookieGo) {
  CookieStore store;
  const auto u = url("svc.test", "/");
  for (std::size_t i = 0; i < kMaxCookiesPerDomain; ++i)
    ASSERT_TRUE(store.store("c" + std::to_string(i) + "=1; Path=" + (i % 2 ? "/odd" : "/even"), u, kNow));
  // The odd ones are used by a request, c0 is replaced: both are more recent than c2.
  (void)store.header_for(url("svc.test", "/odd/x"), kNow);
  ASSERT_TRUE(store.store("c0=2; Path=/even", u, kNow));
  ASSERT_TRUE(store.store("new=1; Path=/even", u, kNow));
  EXPECT_EQ(store.size(), kMaxCookiesPerDomain);
  const std::string even = names_sent(store, url("svc.test", "/even"));
  EXPECT_EQ(even.find("c2 "), std::string::npos) << even;
  EXPECT_NE(even.find("c0 "), std::string::npos) << even;
  EXPECT_NE(even.find("new "), std::string::npos) << even;
  // Another domain does not count against this one.
  ASSERT_TRUE(store.store("other=1", url("other.test", "/"), kNow));
  EXPECT_EQ(store.size(), kMaxCookiesPerDomain + 1);
}

// At kNow+120 "short" (Max-Age=60) is expired, so when "late" arrives in the full domain "short"
// goes first, though it was used most recently. c1, the least recently used live cookie, stays.
TEST(CookieStore, ExpiredCookiesGoBeforeAnyInUse) {
  CookieStore store;
  const auto u = url("svc.test", "/");
  ASSERT_TRUE(store.store("short=1; Max-Age=60", u, kNow));
  for (std::size_t i = 1; i < kMaxCookiesPerDomain; ++i) ASSERT_TRUE(store.store("c" + std::to_string(i) + "=1", u, kNow));
  (void)store.header_for(u, kNow);  // "short" is the most recently used now
  ASSERT_TRUE(store.store("late=1", u, kNow + seconds{120}));
  EXPECT_EQ(store.size(), kMaxCookiesPerDomain);
  const std::string sent = names_sent(store, u);
  EXPECT_NE(sent.find("c1 "), std::string::npos) << sent;
  bool short_kept = false;
  store.for_each([&](const StoredCookie& c) { short_kept = short_kept || c.cookie.name == "short"; });
  EXPECT_FALSE(short_kept);
}

// kMaxCookies cookies are spread evenly over hosts, and h0's are then used. Adding late.test's
// cookie evicts the least recently used one in the whole jar, c0 of h1, while h0 keeps as many
// cookies as h2.
TEST(CookieStore, TheWholeJarKeepsAtMostTheLimitDroppingTheLeastRecentlyUsed) {
  CookieStore store;
  const std::size_t hosts = kMaxCookies / kMaxCookiesPerDomain;
  for (std::size_t h = 0; h < hosts; ++h)
    for (std::size_t i = 0; i < kMaxCookiesPerDomain; ++i)
      ASSERT_TRUE(store.store("c" + std::to_string(i) + "=1", url("h" + std::to_string(h) + ".test", "/"), kNow));
  ASSERT_EQ(store.size(), kMaxCookies);
  (void)store.header_for(url("h0.test", "/"), kNow);
  ASSERT_TRUE(store.store("new=1", url("late.test", "/"), kNow));
  EXPECT_EQ(store.size(), kMaxCookies);
  EXPECT_EQ(names_sent(store, url("h0.test", "/")).size(), names_sent(store, url("h2.test", "/")).size());
  EXPECT_EQ(names_sent(store, url("h1.test", "/")).find("c0 "), std::string::npos);
  EXPECT_EQ(names_sent(store, url("late.test", "/")), "new ");
}

}  // namespace
}  // namespace qv
