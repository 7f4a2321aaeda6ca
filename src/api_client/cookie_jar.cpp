/*
 * Wraps each CookieStore call in the jar's mutex. The clock is read before the lock is taken, so a
 * call uses one fixed time, and store_all keeps the lock for every Set-Cookie text of one answer.
 */
#include "api_client/cookie_jar.hpp"

#include <chrono>

namespace qv {

// Rounded down to whole seconds to fit CookieTime.
CookieTime cookie_clock_now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

std::string CookieJar::header_for(const CookieUrl& url) {
  const CookieTime now = cookie_clock_now();
  std::lock_guard lock(mutex_);
  return store_.header_for(url, now);
}

void CookieJar::store_all(const std::vector<std::string_view>& set_cookies, const CookieUrl& url) {
  if (set_cookies.empty()) return;
  const CookieTime now = cookie_clock_now();
  std::lock_guard lock(mutex_);
  for (const auto& text : set_cookies) store_.store(text, url, now);
}

bool CookieJar::has_any() const {
  std::lock_guard lock(mutex_);
  return !store_.empty();
}

void CookieJar::clear() {
  std::lock_guard lock(mutex_);
  store_ = CookieStore{};
}

}  // namespace qv
