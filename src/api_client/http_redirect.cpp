/*
 * Turns a request into hops and, after each answer, decides whether a redirect gives the next hop,
 * leaves the answer as final, or ends the chain in an error. first_hop parses the starting URL
 * once; follow_redirect then rewrites the same HttpHop in place, so the caller loops on one hop
 * while passing a growing redirect count.
 */
#include "api_client/http_redirect.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/url/parse.hpp>
#include <algorithm>

namespace qv {
namespace {

namespace urls = boost::urls;
using boost::beast::iequals;

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Expected<HttpHop, std::string> first_hop(HttpRequest request) {
  auto target = parse_target(request.url);
  if (!target) return unexpected(std::move(target).error());
  HttpHop hop;
  hop.target = std::move(*target);
  hop.method = std::move(request.method);
  hop.headers = std::move(request.headers);
  hop.body = std::move(request.body);
  return hop;
}

bool follow_redirect(HttpHop& hop, const HttpResponse& response, int redirects_so_far,
                     std::optional<std::string>& failure) {
  const unsigned s = response.status;
  if (!is_redirect(s)) return false;
  const auto location = std::find_if(response.headers.begin(), response.headers.end(),
                                     [](const auto& h) { return iequals(h.first, "location"); });
  if (location == response.headers.end()) return false;
  auto reference = urls::parse_uri_reference(location->second);
  if (!reference) return false;
  urls::url next;
  if (!urls::resolve(hop.target.url, *reference, next)) return false;
  // The limit is checked only after a usable Location is found, so a redirect whose Location is
  // missing or unparsable is still returned as the answer rather than failing the chain.
  if (redirects_so_far == kMaxRedirects) {
    failure = "too many redirects";
    return true;
  }
  if ((s == 303 && hop.method != "HEAD") || ((s == 301 || s == 302) && hop.method == "POST")) {
    hop.method = "GET";
    hop.body.reset();
    std::erase_if(hop.headers, [](const auto& h) {
      return iequals(h.first, "content-type") || iequals(h.first, "content-encoding") ||
             iequals(h.first, "content-language") || iequals(h.first, "content-location");
    });
  }
  // A next URL that is not https, such as an http Location, ends the chain with make_target's
  // text; the hop's target is replaced only on success.
  auto next_target = make_target(std::move(next));
  if (!next_target) {
    failure = std::move(next_target).error();
    return true;
  }
  hop.target = std::move(*next_target);
  return true;
}

}  // namespace qv
