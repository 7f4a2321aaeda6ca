#pragma once
// Serves the compiled-in page to the web view from memory through a URI scheme of ours.
#include <string>

#include <webkit/webkit.h>

#include "shell/assets.hpp"

namespace qv::shell {

inline constexpr const char* kPageScheme = "qvapp";
inline constexpr const char* kPageOrigin = "qvapp://localhost";

struct ServedFile {
  unsigned status = 200;
  std::string body;
  std::string content_type;
  std::string csp;  // empty: none (not a page)
};

// Looks the path up by its exact key: the decoded file with its content type, and for a
// page its policy; 404 for a path not in the table.
ServedFile serve_path(const AssetRecord& assets, const std::string& policy, std::string_view path);

// Registers the scheme on the context. `assets` and `policy` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AssetRecord* assets, const std::string* policy);

}  // namespace qv::shell
