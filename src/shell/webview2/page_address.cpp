/*
 * Maps a scheme to the plain-http origin WebView2 uses, and extracts a request's path below that
 * origin.
 */
#include "shell/webview2/page_address.hpp"

namespace qv::shell::webview2 {

std::string scheme_origin(std::string_view scheme) { return "http://" + std::string(scheme) + ".localhost"; }

std::optional<std::string> path_below(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return std::nullopt;
  std::string_view rest = url.substr(origin.size());
  // "http://qvapp.localhost.example/" or ":8080" is another origin.
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string("/");
  return std::string(rest);
}

}  // namespace qv::shell::webview2
