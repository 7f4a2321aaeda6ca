/*
 * Keeps cookies in nested maps keyed by domain, path and name, with size_ counting all of them.
 * store turns a Set-Cookie text into a StoredCookie, deriving its expiry, domain and path, then
 * hands it to insert. insert places the cookie and evicts when a limit is passed. header_for
 * picks, orders and stamps the cookies for a request. Two counters give unique creation and
 * last_access numbers, and eviction and request order rely on them.
 */
#include "api_client/cookie_store.hpp"

#include <algorithm>
#include <vector>

#include "api_client/cookie_parse.hpp"
#include "json/json.hpp"

namespace qv {
namespace {

bool is_ip_address(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  int parts = 0;
  std::size_t i = 0;
  while (i <= host.size()) {
    std::size_t start = i;
    int value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3) value = value * 10 + (host[i++] - '0');
    if (i == start || value > 255) return false;
    ++parts;
    if (i == host.size()) break;
    if (host[i] != '.') return false;
    ++i;
  }
  return parts == 4;
}

CookieTime expiry_from_max_age(std::int64_t max_age, CookieTime now) {
  // A zero or negative age gives a time at or before now, so store removes the cookie instead of
  // keeping it.
  if (max_age <= 0) return earliest_cookie_time();
  const auto room = (latest_cookie_time() - now).count();
  // Comparing against the room left avoids overflow in now + max_age and caps the expiry at 9999.
  if (max_age >= room) return latest_cookie_time();
  return now + std::chrono::seconds{max_age};
}

}  // namespace

std::string cookie_domain(std::string_view attribute) {
  // Only one dot is removed, so "..a.com" gives ".a.com".
  if (attribute.starts_with('.')) attribute.remove_prefix(1);
  std::string out(attribute);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool domain_matches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
         !is_ip_address(host);
}

bool path_matches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  // The index is in range because the request path starts with the cookie path and differs from
  // it, so it is longer. "/docs" matches "/docs/a" but not "/docsx".
  return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

// "/a/b/c" gives "/a/b"; "/a", "" and "x" give "/".
std::string default_cookie_path(std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return "/";
  const std::size_t last = request_path.rfind('/');
  if (last == 0) return "/";
  return std::string(request_path.substr(0, last));
}

bool CookieStore::store(std::string_view set_cookie, const CookieUrl& url, CookieTime now) {
  if (set_cookie.size() > kMaxCookieBytes || !is_valid_utf8(set_cookie)) return false;
  auto parsed = parse_set_cookie(set_cookie);
  if (!parsed) return false;
  StoredCookie cookie;
  const CookieAttributes& a = parsed->attributes;
  // Max-Age takes precedence over Expires when both are present.
  if (a.max_age) cookie.expires = expiry_from_max_age(*a.max_age, now);
  else if (a.expires) cookie.expires = *a.expires;

  const std::string domain = a.domain ? cookie_domain(*a.domain) : std::string();
  if (!domain.empty()) {
    // A Domain that does not cover the request host drops the whole cookie.
    if (!domain_matches(url.host, domain)) return false;
    cookie.domain_kind = DomainKind::Suffix;
    cookie.domain = domain;
  } else {
    cookie.domain_kind = DomainKind::HostOnly;
    cookie.domain = url.host;
  }
  if (a.path && !a.path->empty() && a.path->front() == '/') {
    cookie.path = *a.path;
    cookie.path_from_attribute = true;
  } else {
    cookie.path = default_cookie_path(url.path);
  }
  cookie.cookie = std::move(*parsed);

  if (cookie.expires && *cookie.expires <= now) {
    // Returns true even when there was nothing to remove.
    erase(cookie.domain, cookie.path, cookie.cookie.name);  // an expired cookie only removes
  } else {
    insert(std::move(cookie), now);
  }
  return true;
}

void CookieStore::insert(StoredCookie cookie, CookieTime now) {
  // Copied because the cookie is moved away before evict_over_limits needs the domain.
  const std::string domain = cookie.domain;
  auto& slot = cookies_[domain][cookie.path];
  auto [it, added] = slot.try_emplace(cookie.cookie.name);
  // A replaced cookie keeps its creation time, which orders it in requests.
  cookie.creation = added ? next_creation_++ : it->second.creation;
  cookie.last_access = next_access_++;
  it->second = std::move(cookie);
  // Only a new entry changes the counts, so a replacement never evicts.
  if (added) {
    ++size_;
    evict_over_limits(domain, now);
  }
}

void CookieStore::evict_over_limits(const std::string& domain, CookieTime now) {
  if (count_in(domain) > kMaxCookiesPerDomain) {
    erase_expired(&domain, now);
    while (count_in(domain) > kMaxCookiesPerDomain) erase_least_recently_used(&domain);
  }
  if (size_ > kMaxCookies) {
    erase_expired(nullptr, now);
    // No domain holds more than its share by now, so the rest goes by use alone.
    while (size_ > kMaxCookies) erase_least_recently_used(nullptr);
  }
}

// Sums over every path of the domain, so the cost grows with the number of paths.
std::size_t CookieStore::count_in(const std::string& domain) const {
  auto d = cookies_.find(domain);
  if (d == cookies_.end()) return 0;
  std::size_t n = 0;
  for (const auto& [path, names] : d->second) n += names.size();
  return n;
}

void CookieStore::erase_expired(const std::string* domain, CookieTime now) {
  // With a domain, the loop runs at most once: it does not run if the domain is missing, and it
  // breaks after one pass.
  for (auto d = domain ? cookies_.find(*domain) : cookies_.begin(); d != cookies_.end();) {
    for (auto p = d->second.begin(); p != d->second.end();) {
      size_ -= std::erase_if(p->second, [&](const auto& named) {
        const StoredCookie& c = named.second;
        return c.expires && *c.expires <= now;
      });
      // Empty path and domain maps are dropped, so count_in and the map walks never meet empty
      // entries.
      p = p->second.empty() ? d->second.erase(p) : std::next(p);
    }
    d = d->second.empty() ? cookies_.erase(d) : std::next(d);
    if (domain) break;
  }
}

void CookieStore::erase_least_recently_used(const std::string* domain) {
  const StoredCookie* oldest = nullptr;
  // A full scan. last_access values come from one counter and never repeat, so there is one oldest
  // cookie.
  for (auto d = domain ? cookies_.find(*domain) : cookies_.begin(); d != cookies_.end(); ++d) {
    for (const auto& [path, names] : d->second)
      for (const auto& [name, c] : names)
        if (!oldest || c.last_access < oldest->last_access) oldest = &c;
    if (domain) break;
  }
  if (!oldest) return;
  // erase() takes references into the node it removes: copy the key first.
  const std::string domain_key = oldest->domain, path_key = oldest->path, name_key = oldest->cookie.name;
  erase(domain_key, path_key, name_key);
}

void CookieStore::erase(const std::string& domain, const std::string& path, const std::string& name) {
  auto d = cookies_.find(domain);
  if (d == cookies_.end()) return;
  auto p = d->second.find(path);
  if (p == d->second.end()) return;
  // erase returns 0 or 1, so a missing name leaves size_ unchanged.
  size_ -= p->second.erase(name);
  if (p->second.empty()) d->second.erase(p);
  if (d->second.empty()) cookies_.erase(d);
}

std::string CookieStore::header_for(const CookieUrl& url, CookieTime now) {
  std::vector<StoredCookie*> matching;
  for_each_mutable([&](StoredCookie& c) {
    // Expired cookies are skipped here but stay in the store until eviction or a newer Set-Cookie
    // removes them.
    if (c.expires && *c.expires <= now) return;
    switch (c.domain_kind) {
      case DomainKind::HostOnly:
        if (url.host != c.domain) return;
        break;
      case DomainKind::Suffix:
        if (!domain_matches(url.host, c.domain)) return;
        break;
      case DomainKind::NotPresent:
      case DomainKind::Empty:
        return;
    }
    if (!path_matches(url.path, c.path)) return;
    if (c.cookie.attributes.secure && !url.secure) return;
    matching.push_back(&c);
  });
  // Longer paths first, then older cookies first.
  std::stable_sort(matching.begin(), matching.end(), [](const StoredCookie* a, const StoredCookie* b) {
    // A cookie for "/a/b" comes before one for "/a". Among cookies with paths of equal length, the
    // one with the lower creation number comes first.
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->creation < b->creation;
  });
  std::string header;
  for (StoredCookie* c : matching) {
    if (!header.empty()) header += "; ";
    header += c->cookie.name;
    header += '=';
    header += c->cookie.value;
    // Stamped in header order, so the last cookie sent becomes the most recently used.
    c->last_access = next_access_++;
  }
  return header;
}

}  // namespace qv
