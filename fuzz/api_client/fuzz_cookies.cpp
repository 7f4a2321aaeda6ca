// Set-Cookie texts and session-file texts from anywhere: nothing may crash, and whatever is
// accepted must survive its own written form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api_client/cookie_file.hpp"
#include "api_client/cookie_parse.hpp"

namespace {

// A fixed clock, so that which cookies count as expired is the same on every run of an input.
const qv::CookieTime kNow = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto cookie = qv::parse_set_cookie(text)) {
    // A cookie that parses must parse back from its own written form into an equal cookie.
    check(qv::parse_set_cookie(qv::format_set_cookie(*cookie)) == cookie);
  }
  qv::CookieStore store;
  for (const char* path : {"/api/auth/login", "/"}) {
    store.store(text, {true, "svc.example.com", path}, kNow);
  }
  (void)store.header_for({true, "svc.example.com", "/api/auth/me"}, kNow);
  // Whatever the store kept from the text, valid or not, must save into lines that load again.
  check(qv::load_cookie_lines(qv::save_cookie_lines(store, kNow), kNow).has_value());

  if (auto loaded = qv::load_cookie_lines(text, kNow)) {
    // The input itself may save into different text; only the saved form must be a fixed point,
    // where loading and saving it again gives the same text.
    const std::string saved = qv::save_cookie_lines(*loaded, kNow);
    auto again = qv::load_cookie_lines(saved, kNow);
    check(again.has_value());
    check(qv::save_cookie_lines(*again, kNow) == saved);
  }
  return 0;
}
