#include "api_client/api_client.hpp"

#include "api_client/cookie_file.hpp"
#include "api_client/cookie_jar.hpp"
#include "api_client/http_client.hpp"
#include "api_client/session.hpp"

namespace qv {

inline constexpr const char* kUserAgent = "Quorvanta-VPN-Windows/0.1";

Expected<ApiClient, std::string> build_api_client(const AppDataFolder& folder, const ApiClientOptions& options) {
  CookieStore store;
  if (auto plain = read_session_file(folder)) {
    // A file that does not load is as good as none: the user starts signed out.
    if (auto loaded = load_cookie_lines(*plain, cookie_clock_now())) store = std::move(*loaded);
  }
  auto jar = std::make_shared<CookieJar>(std::move(store));
  auto http = HttpClient::create({kUserAgent, jar, options.trust_anchors_pem});
  if (!http) return unexpected(std::move(http).error());
  return ApiClient{std::move(*http), std::move(jar), options.base_url, options.sign_out_wait};
}

}  // namespace qv
