// Any bytes as the service's answer, through the client's own reading path over a stream
// in memory. Nothing may escape it (an exception ends the run as a crash), every cap must
// hold, and the outcome must not depend on the pieces the bytes arrive in. The cookies of
// every head go into a cookie store as the client would store them.
//
// Input: one byte choosing the piece size, one byte choosing a repeat count (2^(b % 21)),
// then the answer. A part of the answer between two 0xFF bytes is repeated that often, so
// that a short input can reach the caps: a 64 KiB field, a head of a megabyte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "answer_from_bytes.hpp"
#include "api_client/cookie_store.hpp"

namespace {

const qv::CookieTime kNow = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1};

void check(bool ok) {
  if (!ok) std::abort();
}

// prefix 0xFF middle 0xFF suffix -> prefix, middle `times` times, suffix (within a bound).
std::string expand(std::string_view input, std::size_t times) {
  const std::size_t open = input.find('\xff');
  const std::size_t close = open == std::string_view::npos ? open : input.find('\xff', open + 1);
  if (close == std::string_view::npos) return std::string(input);
  const std::string_view middle = input.substr(open + 1, close - open - 1);
  constexpr std::size_t kMaxExpanded = (5u << 20) / 4;
  if (!middle.empty()) times = std::min(times, kMaxExpanded / middle.size());
  std::string out(input.substr(0, open));
  for (std::size_t i = 0; i < times; ++i) out += middle;
  out += input.substr(close + 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string bytes = expand({reinterpret_cast<const char*>(data) + 2, size - 2}, std::size_t{1} << (data[1] % 21));
  // Small pieces for small answers; big answers in big pieces, to keep each run short.
  const std::size_t piece = (1 + data[0] % 32) << (bytes.size() > (64u << 10) ? 10 : 0);

  const auto whole = qv::testing::answer_from_bytes(bytes, bytes.size() + 1);
  const auto pieces = qv::testing::answer_from_bytes(bytes, piece);

  // Which error ends a broken answer may depend on how much of it had come (the parser
  // waits for the end of a head before it reads a split one); whether it breaks may not.
  check(!whole.read.head_error == !pieces.read.head_error);
  if (!whole.read.head_error) {
    check(whole.response.status == pieces.response.status && whole.response.headers == pieces.response.headers);
    check(whole.cookies_seen_at_head == pieces.cookies_seen_at_head);
    check(whole.read.body_read == pieces.read.body_read && whole.read.keep_alive == pieces.read.keep_alive);
    check(whole.response.body == pieces.response.body);
  }

  std::size_t head_bytes = 0;
  for (const auto& [name, value] : whole.response.headers) head_bytes += name.size() + value.size();
  check(head_bytes <= qv::kMaxAnswerHead);
  check(!whole.response.body || whole.response.body->size() <= qv::kMaxAnswerBody);
  check(whole.read.body_read == whole.response.body.has_value());

  qv::CookieStore store;
  for (const auto& cookie : whole.cookies_seen_at_head) store.store(cookie, {true, "svc.example.com", "/api/auth/login"}, kNow);
  (void)store.header_for({true, "svc.example.com", "/api/auth/me"}, kNow);
  return 0;
}
