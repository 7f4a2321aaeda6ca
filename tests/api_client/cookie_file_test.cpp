// The jar's file form: JSON lines, and the rules for loading them.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "api_client/cookie_file.hpp"
#include "api_client/cookie_parse.hpp"

namespace qv {
namespace {

using namespace std::chrono;

// All expiry checks compare against noon UTC on 2026-05-01; for example Max-Age=3600 stored at
// this moment saves as 2026-05-01T13:00:00Z.
const CookieTime kNow = sys_days{year{2026} / 5 / 1} + hours{12};
// A secure request to the login path; a cookie stored from it without a Path attribute gets the
// directory "/api/auth", as the first saved line shows.
const CookieUrl kLogin{true, "svc.example.com", "/api/auth/login"};

// Gives the Cookie header that a secure request to the fixed host and the given path would carry
// at kNow.
std::string header(CookieStore& store, const std::string& path = "/api/auth/me") {
  return store.header_for({true, "svc.example.com", path}, kNow);
}

// raw_cookie is written with its attributes in a fixed order (here HttpOnly, SameSite, Secure,
// Expires), not as received. The path pair's flag is false for a path taken from the request and
// true for one set by Path. HostOnly holds the request host.
TEST(CookieFile, WritesEachPersistentCookieInTheFixedForm) {
  CookieStore store;
  ASSERT_TRUE(store.store("sid=abc; HttpOnly; Secure; SameSite=Lax; Expires=Wed, 21 Oct 2026 07:28:00 GMT", kLogin, kNow));
  EXPECT_EQ(save_cookie_lines(store, kNow),
            R"({"raw_cookie":"sid=abc; HttpOnly; SameSite=Lax; Secure; Expires=Wed, 21 Oct 2026 07:28:00 GMT",)"
            R"("path":["/api/auth",false],"domain":{"HostOnly":"svc.example.com"},)"
            R"("expires":{"AtUtc":"2026-10-21T07:28:00Z"}})"
            "\n");

  CookieStore wide;
  ASSERT_TRUE(wide.store("r=\"q\\\"; Path=/; Domain=.Example.com; Max-Age=3600", kLogin, kNow));
  // The JSON escapes the quotes and backslash of the value. raw_cookie keeps Domain as
  // ".Example.com" while the domain field is lowercased without its dot, and Max-Age=3600 from
  // kNow becomes 13:00:00Z.
  EXPECT_EQ(save_cookie_lines(wide, kNow),
            R"({"raw_cookie":"r=\"q\\\"; Path=/; Domain=.Example.com; Max-Age=3600",)"
            R"("path":["/",true],"domain":{"Suffix":"example.com"},"expires":{"AtUtc":"2026-05-01T13:00:00Z"}})"
            "\n");
}

// Only cookies with an expiry later than the save time are written. "session" has no expiry, and
// "soon" ends at kNow+5, which equals the save time, so one line remains.
TEST(CookieFile, SavesOnlyPersistentCookiesThatOutliveNow) {
  CookieStore store;
  ASSERT_TRUE(store.store("session=1; Path=/", kLogin, kNow));
  ASSERT_TRUE(store.store("soon=1; Path=/; Max-Age=5", kLogin, kNow));
  ASSERT_TRUE(store.store("later=1; Path=/; Max-Age=500", kLogin, kNow));
  const std::string text = save_cookie_lines(store, kNow + seconds{5});  // "soon" expires exactly then
  EXPECT_EQ(text.find("session="), std::string::npos);
  EXPECT_EQ(text.find("soon="), std::string::npos);
  EXPECT_NE(text.find("later="), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// A jar holding only session cookies saves as the empty text, and the empty text loads back as an
// empty jar without error.
TEST(CookieFile, ANothingToSaveJarWritesTheEmptyText) {
  CookieStore store;
  ASSERT_TRUE(store.store("session=1", kLogin, kNow));
  EXPECT_EQ(save_cookie_lines(store, kNow), "");
  auto loaded = load_cookie_lines("", kNow);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->empty());
}

// After the round trip "auth" keeps its taken path /api/auth and its host-only domain. "all" keeps
// its Suffix domain, so other.example.com gets it, and at kNow+600 both 600-second cookies count
// as expired. Saving the loaded jar again gives identical text.
TEST(CookieFile, RoundTripKeepsWhereAndUntilWhenCookiesGo) {
  CookieStore store;
  ASSERT_TRUE(store.store("auth=1; Max-Age=600", kLogin, kNow));
  ASSERT_TRUE(store.store("all=2; Path=/; Domain=example.com; Max-Age=600; Secure", kLogin, kNow));
  auto loaded = load_cookie_lines(save_cookie_lines(store, kNow), kNow);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(header(*loaded), "auth=1; all=2");
  EXPECT_EQ(header(*loaded, "/api/user/sessions"), "all=2");
  EXPECT_EQ(loaded->header_for({true, "other.example.com", "/"}, kNow), "all=2");
  EXPECT_EQ(loaded->header_for({true, "svc.example.com", "/"}, kNow + seconds{600}), "");
  EXPECT_EQ(save_cookie_lines(*loaded, kNow), save_cookie_lines(store, kNow));
}

// Both lines outlive kNow. "b=2" is sent before "a=1" in the headers below because its path /api
// is longer, not because of line order.
const std::string kLine1 =
    R"({"raw_cookie":"a=1","path":["/",true],"domain":{"HostOnly":"svc.example.com"},"expires":{"AtUtc":"2026-06-01T00:00:00Z"}})";
const std::string kLine2 =
    R"({"raw_cookie":"b=2","path":["/api",true],"domain":{"Suffix":"example.com"},"expires":{"AtUtc":"2026-06-01T00:00:00Z"}})";

// LF, CRLF and a last line without a break must all load to the same two cookies.
TEST(CookieFile, LoadsLfCrlfAndAFinalLineWithoutBreak) {
  for (const std::string& text : {kLine1 + "\n" + kLine2 + "\n", kLine1 + "\r\n" + kLine2 + "\r\n", kLine1 + "\n" + kLine2,
                                  kLine1 + "\r\n" + kLine2}) {
    auto loaded = load_cookie_lines(text, kNow);
    ASSERT_TRUE(loaded) << text << loaded.error();
    EXPECT_EQ(header(*loaded), "b=2; a=1") << text;
  }
}

// The unknown key "x" is ignored. Both lines share name, host and path, so the later one replaces
// the earlier, leaving one cookie sent as "a=9".
TEST(CookieFile, IgnoresUnknownKeysAndTakesTheLaterOfTwoEqualCookies) {
  const std::string extra =
      R"({"raw_cookie":"a=9","path":["/",true],"domain":{"HostOnly":"svc.example.com"},"expires":{"AtUtc":"2026-06-01T00:00:00Z"},"x":1})";
  auto loaded = load_cookie_lines(kLine1 + "\n" + extra + "\n", kNow);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), 1u);
  EXPECT_EQ(header(*loaded), "a=9");
}

// An expiry exactly at kNow (12:00:00Z) is dropped on load, while one second later is kept.
TEST(CookieFile, SkipsCookiesExpiredAtLoadingIncludingExactlyNow) {
  const std::string now_line =
      R"({"raw_cookie":"n=1","path":["/",true],"domain":{"HostOnly":"svc.example.com"},"expires":{"AtUtc":"2026-05-01T12:00:00Z"}})";
  const std::string next_second =
      R"({"raw_cookie":"m=1","path":["/",true],"domain":{"HostOnly":"svc.example.com"},"expires":{"AtUtc":"2026-05-01T12:00:01Z"}})";
  auto loaded = load_cookie_lines(now_line + "\n" + next_second + "\n", kNow);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 1u);
  EXPECT_EQ(header(*loaded), "m=1");
}

// "NotPresent" and "Empty" domains and "SessionEnd" expiries all load, and the jar holds three
// cookies. On saving, the two session-end cookies are left out, so only "em" is written back with
// its "Empty" domain.
TEST(CookieFile, LoadsTheRemainingDomainKindsAndSessionCookies) {
  const std::string lines =
      R"({"raw_cookie":"np=1","path":["/",false],"domain":"NotPresent","expires":"SessionEnd"})" "\n"
      R"({"raw_cookie":"em=1","path":["/x",false],"domain":"Empty","expires":{"AtUtc":"2026-06-01T00:00:00Z"}})" "\n"
      R"({"raw_cookie":"s=1","path":["/",true],"domain":{"HostOnly":"svc.example.com"},"expires":"SessionEnd"})" "\n";
  auto loaded = load_cookie_lines(lines, kNow);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), 3u);
  EXPECT_EQ(header(*loaded), "s=1");  // the other two kinds match no request
  EXPECT_EQ(save_cookie_lines(*loaded, kNow),
            R"({"raw_cookie":"em=1","path":["/x",false],"domain":"Empty","expires":{"AtUtc":"2026-06-01T00:00:00Z"}})" "\n");
}

// Each bad line sits between two good ones. A wrong shape, missing key, wrong type, unknown tag,
// unreadable date, raw text that is no cookie, a line break or a trailing NUL must fail the whole
// load rather than be skipped.
TEST(CookieFile, TheFirstBadLineFailsTheWholeLoad) {
  const std::string bad_lines[] = {
      "",                                            // an empty line between good ones
      "not json",
      "[]",
      R"({"path":["/",true],"domain":{"HostOnly":"h"},"expires":"SessionEnd"})",  // missing raw_cookie
      R"({"raw_cookie":"a=1","domain":{"HostOnly":"h"},"expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":["/",true],"expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":["/",true],"domain":{"HostOnly":"h"}})",
      R"({"raw_cookie":"noequals","path":["/",true],"domain":{"HostOnly":"h"},"expires":"SessionEnd"})",
      R"({"raw_cookie":7,"path":["/",true],"domain":{"HostOnly":"h"},"expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":"/","domain":{"HostOnly":"h"},"expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":["/"],"domain":{"HostOnly":"h"},"expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":["/",1],"domain":{"HostOnly":"h"},"expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":["/",true],"domain":{"Host":"h"},"expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":["/",true],"domain":"Other","expires":"SessionEnd"})",
      R"({"raw_cookie":"a=1","path":["/",true],"domain":{"HostOnly":"h"},"expires":{"AtUtc":"tomorrow"}})",
      R"({"raw_cookie":"a=1","path":["/",true],"domain":{"HostOnly":"h"},"expires":"Never"})",
      R"({"raw_cookie":"a=1\r\nx: y","path":["/",true],"domain":{"HostOnly":"h"},"expires":"SessionEnd"})",
      std::string(R"({"raw_cookie":"a=1","path":["/",true],"domain":{"HostOnly":"h"},"expires":"SessionEnd"})") +
          std::string("\0junk", 5),  // a NUL byte ends nothing
  };
  for (const auto& bad : bad_lines) {
    auto loaded = load_cookie_lines(kLine1 + "\n" + bad + "\n" + kLine2 + "\n", kNow);
    EXPECT_FALSE(loaded) << bad;
  }
  auto error = load_cookie_lines(kLine1 + "\n\n" + kLine2, kNow);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().rfind("line 2: ", 0), 0u) << error.error();
}

TEST(CookieFile, AFileOverTheJarsLimitsLoadsWithinThem) {
  // A jar saved before the limits held; loading it is storing every line.
  std::string text;
  // Ten more distinct names than one domain may hold, all on one host and outliving kNow. Loading
  // succeeds and stops at the per-domain limit instead of failing.
  for (std::size_t i = 0; i < kMaxCookiesPerDomain + 10; ++i)
    text += R"({"raw_cookie":"c)" + std::to_string(i) +
            R"(=1; Path=/","path":["/",true],"domain":{"HostOnly":"svc.example.com"},"expires":{"AtUtc":"2030-01-01T00:00:00Z"}})" "\n";
  auto loaded = load_cookie_lines(text, kNow);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), kMaxCookiesPerDomain);
}

std::string cookie_line(const std::string& name, const std::string& domain, const std::string& path = "/",
                        const std::string& value = "1") {
  // Every line is host-only with the explicit-path flag set and expires in 2030, so it outlives
  // kNow. Path is repeated in the raw text, so a long path also lengthens raw_cookie.
  return R"({"raw_cookie":")" + name + "=" + value + "; Path=" + path + R"(","path":[")" + path + R"(",true],"domain":{"HostOnly":")" +
         domain + R"("},"expires":{"AtUtc":"2030-01-01T00:00:00Z"}})" "\n";
}

// Loading keeps what receiving keeps: a cookie longer than a Set-Cookie text may be is left
// out (the others load), and a file of any number of cookies loads at once into the jar's
// limits, with the cookies that storing every line in order would have left.
TEST(CookieFile, LoadsWithTheLimitsOfReceiving) {
  // 15 << 20 bytes, that is 15 MiB. Each oversized line is placed between two identical good
  // lines, which collapse to one cookie, so a size of 1 shows the bad line was left out and the
  // load did not fail. The third line's raw text is short and only its domain is huge, yet it too
  // is left out.
  const std::string huge(15u << 20, 'v');
  const std::string good = cookie_line("sid", "svc.example.com");
  for (const std::string& bad : {
           cookie_line("big", "svc.example.com", "/", huge),
           cookie_line("long_path", "svc.example.com", "/" + std::string(kMaxCookieBytes, 'p')),
           R"({"raw_cookie":"d=1","path":["/",false],"domain":{"HostOnly":")" + huge +
               R"("},"expires":{"AtUtc":"2030-01-01T00:00:00Z"}})" "\n",
       }) {
    auto loaded = load_cookie_lines(good + bad + good, kNow);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->size(), 1u);
    EXPECT_EQ(header(*loaded), "sid=1");
  }
  // "a=<value>; Path=/" of exactly kMaxCookieBytes loads; one byte more does not.
  for (std::size_t extra : {0u, 1u}) {
    // Subtracting the 10 bytes of "a=; Path=/" makes the raw text exactly kMaxCookieBytes when
    // extra is 0 and one byte over when extra is 1. The line one byte over loads as an empty jar
    // rather than an error.
    const std::string value(kMaxCookieBytes - std::string("a=; Path=/").size() + extra, 'v');
    auto loaded = load_cookie_lines(cookie_line("a", "svc.example.com", "/", value), kNow);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->size(), extra == 0 ? 1u : 0u);
  }

  // 95,000 cookies of distinct domains cost about what reading their lines costs: measured
  // against a file that just fills the jar (a jar scanned once per line past the limit
  // took over a thousand times as long).
  auto lines_of_distinct_domains = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += cookie_line("c", "d" + std::to_string(i) + ".example.com");
    return text;
  };
  const std::string full = lines_of_distinct_domains(static_cast<int>(kMaxCookies));
  const std::string many = lines_of_distinct_domains(95000);
  // Timing uses the fastest of three runs of each file, so one slow run does not decide the
  // comparison.
  auto fastest_load = [](const std::string& text) {
    auto fastest = steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = steady_clock::now();
      EXPECT_TRUE(load_cookie_lines(text, kNow));
      fastest = std::min(fastest, steady_clock::now() - start);
    }
    return fastest;
  };
  const auto took_full = fastest_load(full), took_many = fastest_load(many);
  // 95000 lines must load in under 100 times what a file of exactly kMaxCookies lines takes.
  EXPECT_LT(took_many, took_full * 100) << duration_cast<milliseconds>(took_many).count() << " ms against "
                                        << duration_cast<milliseconds>(took_full).count() << " ms";
  auto loaded = load_cookie_lines(many, kNow);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), kMaxCookies);
  // The last line's cookie (d94999) survives, while an earlier one (d91999) has been pushed out,
  // as storing the lines in order would leave it.
  EXPECT_EQ(loaded->header_for({true, "d94999.example.com", "/"}, kNow), "c=1");
  EXPECT_EQ(loaded->header_for({true, "d91999.example.com", "/"}, kNow), "");
}

// Domains, paths and names drawn from small sets, so that lines repeat cookies and fill
// domains: the loaded jar holds exactly what inserting the lines one by one leaves.
TEST(CookieFile, LoadingKeepsWhatStoringInOrderKeeps) {
  // The fixed seed makes the sequence repeatable. With 90 domains, 3 paths and 40 names there are
  // 10800 keys for 6000 lines, so both repeated cookies and full domains occur.
  std::mt19937 random(1217);
  std::string text;
  CookieStore in_order;
  for (int i = 0; i < 6000; ++i) {
    const std::string domain = "d" + std::to_string(random() % 90) + ".example.com";
    const std::string path = "/" + std::to_string(random() % 3);
    const std::string name = "n" + std::to_string(random() % 40);
    const std::string line = cookie_line(name, domain, path);
    text += line;
    // Each line is loaded alone and its cookie inserted into in_order at kNow; this builds the
    // reference jar by storing one line at a time.
    auto one = load_cookie_lines(line, kNow);
    ASSERT_TRUE(one);
    one->for_each([&](const StoredCookie& c) { in_order.insert(c, kNow); });
  }
  auto loaded = load_cookie_lines(text, kNow);
  ASSERT_TRUE(loaded) << loaded.error();
  // Jars are compared by domain, path and name only, so values and order do not take part.
  auto keys = [](const CookieStore& store) {
    std::set<std::string> out;
    store.for_each([&](const StoredCookie& c) { out.insert(c.domain + " " + c.path + " " + c.cookie.name); });
    return out;
  };
  EXPECT_EQ(loaded->size(), in_order.size());
  EXPECT_EQ(keys(*loaded), keys(in_order));
}

}  // namespace
}  // namespace qv
