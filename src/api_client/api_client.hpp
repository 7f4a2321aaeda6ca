#pragma once
// The account service client: one HTTP client and the cookie jar it shares with the
// session functions.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "build_settings.hpp"
#include "util/expected.hpp"

namespace qv {

class HttpClient;
class CookieJar;

// The per-user local application-data folder that holds the session file, as the
// application shell resolved it, or the shell's text for why it could not.
using AppDataFolder = Expected<std::filesystem::path, std::string>;

// How long sign-out waits for the service, whose answer it ignores: a live service answers
// within a second or two, a fresh TLS handshake over a slow link included; past that the user
// is signed out locally all the same, instead of a sign-out that never ends.
inline constexpr std::chrono::milliseconds kSignOutWait{5000};

struct ApiClientOptions {
  // The service's https origin, without a trailing slash.
  std::string base_url = settings::kApiBaseUrl;
  // PEM root certificates to trust instead of the compiled-in bundle (tests, the driver).
  std::optional<std::string> trust_anchors_pem;
  std::chrono::milliseconds sign_out_wait = kSignOutWait;
};

struct ApiClient {
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<CookieJar> cookie_jar;
  std::string base_url;
  // The one request with a time limit: the sign-out (no other request has one).
  std::chrono::milliseconds sign_out_wait = kSignOutWait;
};

// Restores the jar from the session file (empty on any failure) and builds the HTTP client
// around it. An error only when the HTTP client itself cannot be built.
Expected<ApiClient, std::string> build_api_client(const AppDataFolder& folder, const ApiClientOptions& options = {});

}  // namespace qv
