#pragma once
// HTTP/1.1 over TLS for the account service. Requests wait for the network without holding
// a thread; connections are kept per origin and reused; redirects are followed like a
// browser's; the cookie jar gives each request its cookies and takes every answer's.
// Whatever a server sends ends at most its own request: answers are read within caps
// (http_answer.hpp), and a failure inside a request becomes that request's error.
// The Asio/Beast code stays in the http_*.cpp files beside this one and their private headers.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api_client/http_message.hpp"
#include "runtime/task.hpp"
#include "util/expected.hpp"

namespace qv {

class CookieJar;

struct HttpClientOptions {
  std::string user_agent;
  std::shared_ptr<CookieJar> cookie_jar;  // null: no cookies
  // PEM root certificates; nullopt: the bundle compiled into the program.
  std::optional<std::string> trust_anchors_pem;
};

// Failure texts (the error side of every result) are plain descriptions for people.
using HttpResult = Expected<HttpResponse, std::string>;

class HttpClient {
 public:
  // Fails when the TLS context or the trust anchors cannot be set up.
  static Expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request on the runtime; `done` is called once, on a runtime thread. A request
  // waits for its answer as long as the connection lives, unless given a time limit: past
  // it, the request is abandoned (its connection closed) and fails.
  void send(HttpRequest request, std::function<void(HttpResult)> done,
            std::optional<std::chrono::milliseconds> time_limit = std::nullopt);
  Task<HttpResult> request(HttpRequest request, std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

  struct Impl;

 private:
  explicit HttpClient(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv
