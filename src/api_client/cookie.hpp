#pragma once
// One cookie as the jar keeps it: the Set-Cookie text it came from (parsed), where it is
// sent (domain kind, domain, path) and until when.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// Cookie times are whole seconds of UTC; years run from 1601 to 9999.
using CookieTime = std::chrono::sys_seconds;

enum class SameSite { Strict, Lax, None };

// The attributes a Set-Cookie text carried, as they were understood (an Expires date that
// does not parse, an empty Domain or an unknown SameSite value is not carried).
struct CookieAttributes {
  bool http_only = false;
  std::optional<SameSite> same_site;
  bool partitioned = false;
  bool secure = false;
  std::optional<std::string> path;
  std::optional<std::string> domain;  // as given; see cookie_domain()
  std::optional<std::int64_t> max_age;
  std::optional<CookieTime> expires;
  friend bool operator==(const CookieAttributes&, const CookieAttributes&) = default;
};

struct ParsedCookie {
  std::string name;
  std::string value;
  CookieAttributes attributes;
  friend bool operator==(const ParsedCookie&, const ParsedCookie&) = default;
};

// HostOnly: sent to exactly `domain`; Suffix: to `domain` and its subdomains. NotPresent
// and Empty come only from a session file and match no request.
enum class DomainKind { HostOnly, Suffix, NotPresent, Empty };

struct StoredCookie {
  ParsedCookie cookie;
  DomainKind domain_kind = DomainKind::HostOnly;
  std::string domain;
  std::string path;
  bool path_from_attribute = false;
  std::optional<CookieTime> expires;  // nullopt: a session cookie
  std::uint64_t creation = 0;         // orders cookies of equal path length in a request
  std::uint64_t last_access = 0;      // stored or sent; the least recent goes first when the jar is full
};

}  // namespace qv
