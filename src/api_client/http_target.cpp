/*
 * Splits an absolute https URL once into what a connection needs: the host to dial and verify, the
 * Host header text, the request line's target, the pool key and the cookie URL. parse_target
 * parses text and hands the url to make_target, which redirects also call with an already resolved
 * url.
 */
#include "api_client/http_target.hpp"

#include <boost/url/parse.hpp>

namespace qv {
namespace {

namespace urls = boost::urls;

// ASCII letters only; every other byte passes unchanged.
std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Expected<HttpTarget, std::string> make_target(urls::url url) {
  if (!url.has_scheme() || !url.has_authority()) return unexpected(std::string("invalid URL"));
  if (url.scheme_id() != urls::scheme::https) return unexpected("unsupported URL scheme: " + std::string(url.scheme()));
  HttpTarget t;
  switch (url.host_type()) {
    case urls::host_type::ipv4:
      t.host = url.host_ipv4_address().to_string();
      t.host_is_ip = true;
      t.host_header = t.host;
      break;
    case urls::host_type::ipv6:
      t.host = url.host_ipv6_address().to_string();
      t.host_is_ip = true;
      t.host_header = "[" + t.host + "]";
      break;
    case urls::host_type::name: {
      std::string_view name = url.encoded_host();
      // Names with percent escapes are refused rather than decoded, so the dialled host and the
      // Host header stay the same text.
      if (name.empty() || name.find('%') != std::string_view::npos) return unexpected(std::string("invalid URL"));
      t.host = to_lower(name);
      t.host_header = t.host;
      break;
    }
    default: return unexpected(std::string("invalid URL"));
  }
  if (url.has_port() && !url.port().empty()) {
    unsigned long port = 0;
    for (char c : url.port()) {
      port = port * 10 + static_cast<unsigned long>(c - '0');
      if (port > 65535) return unexpected(std::string("invalid URL"));
    }
    if (port == 0) return unexpected(std::string("invalid URL"));
    t.port = static_cast<std::uint16_t>(port);
  }
  if (t.port != 443) t.host_header += ":" + std::to_string(t.port);
  t.request_target = url.encoded_path().empty() ? "/" : std::string(url.encoded_path());
  if (url.has_query()) t.request_target += "?" + std::string(url.encoded_query());
  // Using the Host text as the key makes "Example.COM" and "example.com:443" share idle
  // connections, while port 8443 gives the separate key "example.com:8443".
  t.origin_key = t.host_header;
  t.cookie_url = CookieUrl{true, t.host, url.encoded_path().empty() ? "/" : std::string(url.encoded_path())};
  t.url = std::move(url);
  return t;
}

Expected<HttpTarget, std::string> parse_target(std::string_view text) {
  auto parsed = urls::parse_uri(text);
  if (!parsed) return unexpected(std::string("invalid URL"));
  return make_target(urls::url(*parsed));
}

}  // namespace qv
