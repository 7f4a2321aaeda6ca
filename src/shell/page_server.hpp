#pragma once
// The compiled-in page as the web view receives it: each path of our URI scheme answered
// from memory, a page with its content security policy.
#include <string>
#include <string_view>

#include "shell/assets.hpp"

namespace qv::shell {

inline constexpr const char* kPageScheme = "qvapp";
#ifdef _WIN32
// WebView2 serves a custom scheme in its plain-http form.
inline constexpr const char* kPageOrigin = "http://qvapp.localhost";
#else
inline constexpr const char* kPageOrigin = "qvapp://localhost";
#endif

struct ServedFile {
  unsigned status = 200;
  std::string body;
  std::string content_type;
  std::string csp;  // empty: none (not a page)
};

// Looks the path up by its exact key: the decoded file with its content type, and for a
// page its policy; 404 for a path not in the table.
ServedFile serve_path(const AssetRecord& assets, const std::string& policy, std::string_view path);

}  // namespace qv::shell
