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

class CookieStore {
 public:
  // Stores one Set-Cookie value of an answer to `url` (section 5.3): replaces the cookie of
  // the same (domain, path, name), or removes it when the new one has expired already.
  // False when the text is ignored.
  bool store(std::string_view set_cookie, const CookieUrl& url, CookieTime now);
  // Puts a cookie in its place, replacing one of the same (domain, path, name).
  void insert(StoredCookie cookie);

  // The value of the "cookie" header for a request to `url`; empty when nothing matches.
  std::string header_for(const CookieUrl& url, CookieTime now) const;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  template <class F>
  void for_each(F&& fn) const {
    for (const auto& [domain, paths] : cookies_)
      for (const auto& [path, names] : paths)
        for (const auto& [name, cookie] : names) fn(cookie);
  }

 private:
  void erase(const std::string& domain, const std::string& path, const std::string& name);

  std::map<std::string, std::map<std::string, std::map<std::string, StoredCookie>>> cookies_;
  std::size_t size_ = 0;
  std::uint64_t next_creation_ = 1;
};

// The Domain attribute's value as a domain: one leading dot removed, lower-case. Empty
// means a host-only cookie.
std::string cookie_domain(std::string_view attribute);
bool domain_matches(std::string_view host, std::string_view domain);
bool path_matches(std::string_view request_path, std::string_view cookie_path);
// The directory of the request path (section 5.1.4).
std::string default_cookie_path(std::string_view request_path);

}  // namespace qv
