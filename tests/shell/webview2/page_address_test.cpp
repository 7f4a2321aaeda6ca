// Which requests of the web view the program answers, and with which path: only its own
// origin, in the plain-http form WebView2 gives a custom scheme.
#include "shell/webview2/page_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::shell::webview2 {
namespace {

TEST(PageAddress, SchemeOrigin) { EXPECT_EQ(scheme_origin("qvapp"), "http://qvapp.localhost"); }

TEST(PageAddress, PathBelowOrigin) {
  const std::string origin = "http://qvapp.localhost";
  struct Case {
    std::string url;
    std::optional<std::string> path;
  } cases[] = {
      {"http://qvapp.localhost/index.html", "/index.html"},
      {"http://qvapp.localhost/assets/dist-js-DdALkxAa.js", "/assets/dist-js-DdALkxAa.js"},
      {"http://qvapp.localhost/", "/"},
      {"http://qvapp.localhost", "/"},
      {"http://qvapp.localhost/index.html?x=1#top", "/index.html"},
      {"http://qvapp.localhost?x=1", "/"},
      {"http://qvapp.localhost#/a", "/"},
      // Other origins that begin alike, and anything else.
      {"http://qvapp.localhost.example/index.html", std::nullopt},
      {"http://qvapp.localhost:8080/index.html", std::nullopt},
      {"http://qvapp.localhostx/", std::nullopt},
      {"https://qvapp.localhost/index.html", std::nullopt},
      {"file:///C:/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path_below(c.url, origin), c.path) << c.url;
}

}  // namespace
}  // namespace qv::shell::webview2
