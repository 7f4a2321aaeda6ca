#pragma once
// Where a request goes: an absolute https URL taken apart once, for the connection, the
// request line and the cookie rules.
#include <boost/url/url.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api_client/cookie_store.hpp"
#include "api_client/http_message.hpp"
#include "util/expected.hpp"

namespace qv {

struct HttpTarget {
  boost::urls::url url;
  std::string host;         // lower-case name or address text (IPv6 without brackets)
  bool host_is_ip = false;
  std::uint16_t port = 443;
  std::string host_header;  // host[:port], the port only when it is not 443
  std::string request_target;
  std::string origin_key;   // host and port: the pool's key
  CookieUrl cookie_url;
};

// The request as it goes to one target (one hop of a redirect chain).
struct HttpHop {
  HttpTarget target;
  std::string method;
  HttpHeaders headers;
  std::optional<std::string> body;
};

// Fails with "invalid URL" or "unsupported URL scheme: <scheme>".
Expected<HttpTarget, std::string> make_target(boost::urls::url url);
Expected<HttpTarget, std::string> parse_target(std::string_view text);

}  // namespace qv
