#pragma once
// WebView2 serves a custom scheme's pages in its plain-http form, "http://<scheme>.localhost".
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell::webview2 {

std::string scheme_origin(std::string_view scheme);

// The path of `url` below `origin` ("/assets/x.js"), without query or fragment; "/" for
// the origin itself; nothing when `url` is not of that origin.
std::optional<std::string> path_below(std::string_view url, std::string_view origin);

}  // namespace qv::shell::webview2
