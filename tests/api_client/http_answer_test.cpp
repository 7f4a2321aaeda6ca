// Reading answers off a stream: what the client makes of every shape an answer can take,
// hostile ones included, whatever pieces the bytes arrive in.
#include <gtest/gtest.h>

#include <boost/beast/http/error.hpp>

#include "answer_from_bytes.hpp"

namespace qv {
namespace {

using testing::answer_from_bytes;

// Builds a 200 head: the status line, the given fields (each ending in CRLF) and the blank line
// that ends the head.
std::string head(const std::string& fields) { return "HTTP/1.1 200 OK\r\n" + fields + "\r\n"; }
// A head declaring a chunked body, followed by the raw chunk text as given.
std::string chunked(const std::string& rest) { return head("transfer-encoding: chunked\r\n") + rest; }
// n fields of the form "name: cI=1"; with a three-letter name each is at least 11 bytes, so
// kMaxAnswerHead / 8 of them add up to more than kMaxAnswerHead.
std::string many_fields(const char* name, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::string(name) + ": c" + std::to_string(i) + "=1\r\n";
  return out;
}

// One answer's bytes and what the reader must make of them; keep_alive defaults to false, which
// every case with an unreadable body relies on.
struct Case {
  const char* name;
  std::string bytes;
  bool head_read;                   // false: no answer at all
  std::optional<std::string> body;  // nullopt: the body cannot be read
  bool keep_alive = false;
};

TEST(AnswerReader, EveryShapeOfAnswerWhateverThePieces) {
  // field_max is the longest field taken and field_over one byte more; the same overlong field
  // costs only the body in a trailer, but the whole answer as a set-cookie value or as a field
  // name.
  const std::string field_max(kMaxAnswerField, 'v');
  const std::string field_over(kMaxAnswerField + 1, 'v');
  // A body with no length runs to the close: exactly cap_body is read, and one byte more makes the
  // body unreadable.
  const std::string cap_body(kMaxAnswerBody, 'b');
  const Case cases[] = {
      {"content-length", head("content-length: 2\r\n") + "{}", true, "{}", true},
      {"chunked, trailer dropped", chunked("2\r\n{}\r\n0\r\nx-t: 1\r\n\r\n"), true, "{}", true},
      {"body to the close", head("") + "abc", true, "abc", false},
      {"connection: close", head("connection: close\r\ncontent-length: 0\r\n"), true, "", false},
      {"204 without a body", "HTTP/1.1 204 No Content\r\n\r\n", true, "", true},
      {"a body of exactly the cap", head("") + cap_body, true, cap_body, false},
      {"a field of the longest length taken", head("x-long: " + field_max + "\r\ncontent-length: 0\r\n"), true, "", true},
      // The body cannot be read; the head stands and its status decides.
      {"content-length of a terabyte", head("content-length: 1000000000000\r\n") + "{}", true, std::nullopt},
      {"content-length one past the cap", head("content-length: " + std::to_string(kMaxAnswerBody + 1) + "\r\n"), true,
       std::nullopt},
      {"a chunk past the cap", chunked("2000001\r\nab"), true, std::nullopt},
      {"a body to the close one past the cap", head("") + cap_body + "b", true, std::nullopt},
      {"a body cut short", head("content-length: 5\r\n") + "ab", true, std::nullopt},
      {"a trailer field of 64 KiB", chunked("2\r\n{}\r\n0\r\nx-t: " + field_over + "\r\n\r\n"), true, std::nullopt},
      {"a trailer past the cap", chunked("0\r\n" + many_fields("x-t", kMaxAnswerHead / 8)), true, std::nullopt},
      {"a chunk extension past the cap", chunked("2;" + std::string(kMaxAnswerHead, 'e')), true, std::nullopt},
      // No answer at all.
      {"nothing", "", false, std::nullopt},
      {"not HTTP", "hello there\r\n\r\n", false, std::nullopt},
      {"a head cut short", "HTTP/1.1 200 OK\r\ncontent-", false, std::nullopt},
      {"a set-cookie value of 64 KiB", head("set-cookie: a=" + field_over + "\r\ncontent-length: 0\r\n"), false,
       std::nullopt},
      {"a field name of 64 KiB", head(field_over + ": 1\r\ncontent-length: 0\r\n"), false, std::nullopt},
      {"a head past the cap", head(many_fields("x-f", kMaxAnswerHead / 8)), false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case is fed in 7-byte pieces, which split fields, lengths and chunk sizes across reads,
    // and in 64 KiB pieces.
    for (std::size_t piece : {std::size_t{7}, std::size_t{1} << 16}) {
      // Cases over 256 KiB are fed in large pieces only.
      if (piece == 7 && c.bytes.size() > (1u << 18)) continue;  // the big ones in big pieces only
      const auto got = answer_from_bytes(c.bytes, piece);
      EXPECT_EQ(!got.read.head_error, c.head_read) << c.name << " / " << piece << ": " << got.read.head_error.message();
      if (!c.head_read) continue;
      // Only the 204 case has another status; every other case whose head is read is a 200.
      EXPECT_EQ(got.response.status, c.name == std::string("204 without a body") ? 204u : 200u) << c.name;
      // body_read and the body must agree: a body is given exactly when it could be read.
      EXPECT_EQ(got.read.body_read, c.body.has_value()) << c.name << " / " << piece;
      EXPECT_EQ(got.response.body, c.body) << c.name << " / " << piece;
      EXPECT_EQ(got.read.keep_alive, c.keep_alive) << c.name << " / " << piece;
    }
  }
}

TEST(AnswerReader, HeadersAsTheyCameAndCookiesBeforeTheBody) {
  // Mixed-case names, two cookie fields spelled differently, and a content-length of 5 with only 2
  // bytes sent.
  const auto got = answer_from_bytes(
      head("Content-Type: application/json\r\nset-cookie: a=1\r\nX-Other: 2\r\nSet-Cookie: b=2\r\ncontent-length: 5\r\n") +
          "ab",
      1 << 16);
  EXPECT_FALSE(got.read.head_error);
  const HttpHeaders expected{{"Content-Type", "application/json"}, {"set-cookie", "a=1"}, {"X-Other", "2"},
                             {"Set-Cookie", "b=2"}, {"content-length", "5"}};
  // Names keep their spelling and the fields keep their order.
  EXPECT_EQ(got.response.headers, expected);
  // The body broke off, but the cookies were handed over with the head.
  EXPECT_FALSE(got.response.body);
  // Both set-cookie values, in order, whatever the case of the field name.
  EXPECT_EQ(got.cookies_seen_at_head, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST(AnswerReader, ThousandsOfCookiesInOneHeadAreRead) {
  // 3000 set-cookie fields in one head must still be read and every one of them handed over.
  const auto got = answer_from_bytes(head(many_fields("set-cookie", 3000) + "content-length: 0\r\n"), 1 << 16);
  EXPECT_FALSE(got.read.head_error) << got.read.head_error.message();
  EXPECT_EQ(got.cookies_seen_at_head.size(), 3000u);
}

TEST(AnswerReader, NothingCameOnlyWhenNotAByteArrived) {
  // Empty input in 1-byte pieces: no byte ever arrived.
  EXPECT_TRUE(answer_from_bytes("", 1).read.nothing_came);
  // Ten bytes of a status line arrive and the stream ends, so the head error is partial_message
  // and nothing_came stays false.
  const auto cut = answer_from_bytes("HTTP/1.1 2", 1);
  EXPECT_EQ(cut.read.head_error, boost::beast::http::error::partial_message);
  EXPECT_FALSE(cut.read.nothing_came);
}

}  // namespace
}  // namespace qv
