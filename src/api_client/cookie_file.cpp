#include "api_client/cookie_file.hpp"

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "api_client/cookie_parse.hpp"
#include "json/json.hpp"

namespace qv {
namespace {

void append_cookie_line(std::string& out, const StoredCookie& c) {
  out += "{\"raw_cookie\":";
  append_json_string(out, format_set_cookie(c.cookie));
  out += ",\"path\":[";
  append_json_string(out, c.path);
  out += c.path_from_attribute ? ",true]" : ",false]";
  out += ",\"domain\":";
  switch (c.domain_kind) {
    case DomainKind::HostOnly:
      out += "{\"HostOnly\":";
      append_json_string(out, c.domain);
      out += '}';
      break;
    case DomainKind::Suffix:
      out += "{\"Suffix\":";
      append_json_string(out, c.domain);
      out += '}';
      break;
    case DomainKind::NotPresent: out += "\"NotPresent\""; break;
    case DomainKind::Empty: out += "\"Empty\""; break;
  }
  out += ",\"expires\":";
  if (c.expires) {
    out += "{\"AtUtc\":";
    append_json_string(out, format_utc_time(*c.expires));
    out += '}';
  } else {
    out += "\"SessionEnd\"";
  }
  out += "}\n";
}

// The one member of a single-member object, or nullptr.
const Json* only_member(const Json& value, const char* key) {
  return value.size() == 1 ? find_member(value, key) : nullptr;
}

Expected<StoredCookie, std::string> read_cookie_line(std::string_view line) {
  if (line.empty()) return unexpected(std::string("empty line"));
  auto json = read_json(line);
  if (!json) return unexpected(std::move(json).error());
  const Json& v = *json;
  if (!v.is_object()) return unexpected(std::string("not a cookie object"));
  for (const char* key : {"raw_cookie", "path", "domain", "expires"})
    if (!v.contains(key)) return unexpected("missing \"" + std::string(key) + "\"");

  StoredCookie c;
  const Json& raw = v["raw_cookie"];
  if (!raw.is_string()) return unexpected(std::string("\"raw_cookie\" is not a string"));
  auto parsed = parse_set_cookie(raw.get_ref<const std::string&>());
  if (!parsed) return unexpected(std::string("\"raw_cookie\" is not a cookie"));
  c.cookie = std::move(*parsed);

  const Json& path = v["path"];
  if (!path.is_array() || path.size() != 2 || !path[0].is_string() || !path[1].is_boolean())
    return unexpected(std::string("\"path\" is not [text, boolean]"));
  c.path = path[0].get<std::string>();
  c.path_from_attribute = path[1].get<bool>();

  const Json& domain = v["domain"];
  if (const Json* host = only_member(domain, "HostOnly"); host && host->is_string()) {
    c.domain_kind = DomainKind::HostOnly;
    c.domain = host->get<std::string>();
  } else if (const Json* suffix = only_member(domain, "Suffix"); suffix && suffix->is_string()) {
    c.domain_kind = DomainKind::Suffix;
    c.domain = suffix->get<std::string>();
  } else if (domain == "NotPresent") {
    c.domain_kind = DomainKind::NotPresent;
  } else if (domain == "Empty") {
    c.domain_kind = DomainKind::Empty;
  } else {
    return unexpected(std::string("\"domain\" is not a cookie domain"));
  }

  const Json& expires = v["expires"];
  if (const Json* at = only_member(expires, "AtUtc"); at && at->is_string()) {
    auto t = parse_utc_time(at->get_ref<const std::string&>());
    if (!t) return unexpected(std::string("\"expires\" is not a UTC time"));
    c.expires = *t;
  } else if (expires != "SessionEnd") {
    return unexpected(std::string("\"expires\" is not a cookie expiry"));
  }
  return c;
}

// What a received cookie may hold (CookieStore::store): a Set-Cookie text of at most
// kMaxCookieBytes, whose domain and path come from it or from the short URLs of the service.
bool within_received_limits(const StoredCookie& c) {
  return format_set_cookie(c.cookie).size() <= kMaxCookieBytes && c.domain.size() <= kMaxCookieBytes &&
         c.path.size() <= kMaxCookieBytes;
}

}  // namespace

std::string save_cookie_lines(const CookieStore& store, CookieTime now) {
  std::string out;
  store.for_each([&](const StoredCookie& c) {
    if (c.expires && *c.expires > now) append_cookie_line(out, c);
  });
  return out;
}

Expected<CookieStore, std::string> load_cookie_lines(std::string_view text, CookieTime now) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  // Storing the lines in order would evict, once the jar is full, the least recently stored
  // cookie of the domain and then of all, one scan of the jar per line. The same survivors
  // are found from the last line backwards: a later line of a cookie replaces the earlier
  // ones, and what stays is the latest kMaxCookiesPerDomain of each domain and the latest
  // kMaxCookies in all. Every line is still read, since any bad line fails the load.
  std::vector<StoredCookie> kept;
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> kept_keys;
  std::map<std::string_view, std::size_t> kept_per_domain;
  for (std::size_t i = lines.size(); i-- > 0;) {
    auto cookie = read_cookie_line(lines[i]);
    if (!cookie) return unexpected("line " + std::to_string(i + 1) + ": " + std::move(cookie).error());
    if (cookie->expires && *cookie->expires <= now) continue;
    if (!within_received_limits(*cookie) || kept.size() == kMaxCookies) continue;
    if (kept_keys.contains({cookie->domain, cookie->path, cookie->cookie.name})) continue;
    if (kept_per_domain[cookie->domain] == kMaxCookiesPerDomain) continue;
    if (kept.empty()) kept.reserve(kMaxCookies);  // never moved: kept_keys views their texts
    StoredCookie& c = kept.emplace_back(std::move(*cookie));
    kept_keys.emplace(c.domain, c.path, c.cookie.name);
    ++kept_per_domain[c.domain];
  }
  CookieStore store;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) store.insert(std::move(*it), now);
  return store;
}

}  // namespace qv
