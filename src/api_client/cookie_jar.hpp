#pragma once
// The shared cookie jar: the cookie store behind a mutex. The HTTP client and the session
// functions hold it together; nobody holds the lock while waiting for the network.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "api_client/cookie_store.hpp"

namespace qv {

// The current time as cookie rules see it.
CookieTime cookie_clock_now();

class CookieJar {
 public:
  CookieJar() = default;
  explicit CookieJar(CookieStore store) : store_(std::move(store)) {}
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // The "cookie" header value for a request; empty when no cookie matches.
  std::string header_for(const CookieUrl& url);
  // Stores every Set-Cookie value of one answer.
  void store_all(const std::vector<std::string_view>& set_cookies, const CookieUrl& url);

  // Any cookie at all, expired or not.
  bool has_any() const;
  // Replaces the store by an empty one; the jar itself stays.
  void clear();

  // Runs fn(store) under the lock, for work that must see one consistent store.
  template <class F>
  auto with_store(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(store_);
  }

 private:
  mutable std::mutex mutex_;
  CookieStore store_;
};

}  // namespace qv
