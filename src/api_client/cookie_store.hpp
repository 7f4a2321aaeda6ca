#pragma once
// The cookie store: RFC 6265 storage and matching, one cookie per (domain, path, name).
// Not synchronised; CookieJar guards it.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "api_client/cookie.hpp"

namespace qv {

// What the cookie rules need of a request's URL.
struct CookieUrl {
  bool secure = true;  // https
  std::string host;    // lower-case; an IPv6 literal without brackets
  std::string path;    // the URL's path, "/" when it has none
};

// What the jar holds at most (section 6.1, at the least that every user agent keeps, so a
// service that works in browsers works here). With them, the largest "cookie" header of one
// request is the cookies of the host's domain and its parent domains: 50 of at most 4 KiB
// each per domain, 3000 in all; the request writer has no limit of its own below that.
inline constexpr std::size_t kMaxCookieBytes = 4096;  // a Set-Cookie text: name, value, attributes
inline constexpr std::size_t kMaxCookiesPerDomain = 50;
inline constexpr std::size_t kMaxCookies = 3000;

class CookieStore {
 public:
  // Stores one Set-Cookie value of an answer to `url` (section 5.3): replaces the cookie of
  // the same (domain, path, name), or removes it when the new one has expired already.
  // False when the text is ignored: longer than kMaxCookieBytes, not UTF-8 (the session
  // file could not carry it), or no cookie by section 5.2.
  bool store(std::string_view set_cookie, const CookieUrl& url, CookieTime now);
  // Puts a cookie in its place, replacing one of the same (domain, path, name), then evicts
  // while the jar is over a limit (section 5.3 step 12): expired cookies first, then the
  // least recently used of the cookie's domain, then the least recently used of all.
  void insert(StoredCookie cookie, CookieTime now);

  // The value of the "cookie" header for a request to `url`; empty when nothing matches.
  // The cookies sent count as used.
  std::string header_for(const CookieUrl& url, CookieTime now);

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  template <class F>
  void for_each(F&& fn) const {
    for (const auto& [domain, paths] : cookies_)
      for (const auto& [path, names] : paths)
        for (const auto& [name, cookie] : names) fn(cookie);
  }

 private:
  template <class F>
  void for_each_mutable(F&& fn) {
    for (auto& [domain, paths] : cookies_)
      for (auto& [path, names] : paths)
        for (auto& [name, cookie] : names) fn(cookie);
  }

  using Names = std::map<std::string, StoredCookie>;
  using Paths = std::map<std::string, Names>;

  void erase(const std::string& domain, const std::string& path, const std::string& name);
  void evict_over_limits(const std::string& domain, CookieTime now);
  // Removes the expired cookies of one domain, or of all when `domain` is null.
  void erase_expired(const std::string* domain, CookieTime now);
  // Removes the least recently used cookie of one domain, or of all when `domain` is null.
  void erase_least_recently_used(const std::string* domain);
  std::size_t count_in(const std::string& domain) const;

  std::map<std::string, Paths> cookies_;
  std::size_t size_ = 0;
  std::uint64_t next_creation_ = 1;
  std::uint64_t next_access_ = 1;
};

// The Domain attribute's value as a domain: one leading dot removed, lower-case. Empty
// means a host-only cookie.
std::string cookie_domain(std::string_view attribute);
bool domain_matches(std::string_view host, std::string_view domain);
bool path_matches(std::string_view request_path, std::string_view cookie_path);
// The directory of the request path (section 5.1.4).
std::string default_cookie_path(std::string_view request_path);

}  // namespace qv
