#pragma once
// A stand-in for the account service: a real HTTPS server on 127.0.0.1 (ephemeral port)
// with its own CA and server certificate made in memory at construction, serving each
// connection on a thread of its own until the object is destroyed.
//
// Usage:
//   qv::testing::FakeAccountService service;
//   service.on("GET", "/api/auth/me", FakeResponse::json(200, R"({"id":1})"));
//   service.enqueue("POST", "/api/auth/login", FakeResponse::json(401, R"({"detail":"no"})")
//                                                .with_header("set-cookie", "a=b; Path=/"));
//   service.set_handler([](const FakeRequest& r) { return FakeResponse::json(200, r.body); });
//   ApiClientOptions options{.base_url = service.base_url(), .trust_anchors_pem = service.ca_pem()};
//   ... run requests ...
//   auto seen = service.requests();  // method, target, headers, body, connection id
//
// Answers are chosen in this order: the queue of one-shot answers for (method, path), the
// fixed answer for (method, path), the handler, else 404 {"detail":"Not Found"}. The path
// is the request target without its query. Special answers: FakeResponse::hang() (never
// answers; the connection is closed when release_hung() is called or the service ends),
// FakeResponse::close_mid_body(...) (status line, headers and part of the declared body,
// then the connection breaks), FakeResponse::raw(...) (the bytes as given, whatever they
// are, then the connection is closed), and `drop_after` (answer announced as keep-alive,
// then the connection is closed, as a server whose idle timer fired).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FakeRequest {
  std::string method;
  std::string target;  // as on the request line
  std::string path;    // target without the query
  HeaderList headers;  // names as sent, in order
  std::string body;
  std::string sni;           // server name sent in the TLS handshake, empty when none
  std::string alpn_offered;  // the client's ALPN list, comma separated
  std::uint64_t connection_id = 0;

  // First header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  // Number of headers of that name (case-insensitive).
  std::size_t header_count(std::string_view name) const;
};

struct FakeResponse {
  enum class Mode { Normal, Hang, CloseMidBody, CloseWithoutAnswer, Raw };

  unsigned status = 200;
  HeaderList headers;  // written as given, before content-length
  std::string body;
  Mode mode = Mode::Normal;
  // CloseMidBody: the content-length announced (the body written is `body`, shorter).
  std::size_t declared_length = 0;
  // Close the connection after this answer without saying so.
  bool drop_after = false;
  // Send "connection: close" and close after the answer.
  bool close = false;
  // Interim answers ("HTTP/1.1 103 Early Hints\r\n...\r\n\r\n"), written as given before
  // the answer, which follows them after `interim_pause`.
  std::vector<std::string> interim;
  std::chrono::milliseconds interim_pause{0};

  static FakeResponse json(unsigned status, std::string body);
  static FakeResponse text(unsigned status, std::string body, std::string content_type = "text/plain");
  static FakeResponse redirect(unsigned status, std::string location);
  static FakeResponse hang();
  static FakeResponse close_mid_body(unsigned status, std::string partial_body, std::size_t declared_length);
  static FakeResponse close_without_answer();
  // `bytes` go out as the whole answer, unchecked; then the connection is closed.
  static FakeResponse raw(std::string bytes);

  FakeResponse&& with_header(std::string name, std::string value) &&;
  FakeResponse& with_header(std::string name, std::string value) &;
  FakeResponse&& after_interim(std::string head, std::chrono::milliseconds pause = {}) &&;
};

struct FakeServiceOptions {
  // Subject alternative names of the server certificate.
  std::vector<std::string> dns_names{"localhost"};
  std::vector<std::string> ip_addresses{"127.0.0.1"};
  // Further ports on 127.0.0.1, each another origin served alike.
  std::size_t extra_ports = 0;
};

class FakeAccountService {
 public:
  using Handler = std::function<FakeResponse(const FakeRequest&)>;

  explicit FakeAccountService(FakeServiceOptions options = {});
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  // https://127.0.0.1:<port>
  std::string base_url() const;
  std::uint16_t port() const;
  std::vector<std::uint16_t> extra_ports() const;
  // The test CA that signed the server certificate, as PEM.
  const std::string& ca_pem() const;

  void on(std::string method, std::string path, FakeResponse response);
  void enqueue(std::string method, std::string path, FakeResponse response);
  void set_handler(Handler handler);
  // Called on the connection's thread for every request as it is recorded.
  void set_observer(std::function<void(const FakeRequest&)> observer);

  std::vector<FakeRequest> requests() const;
  void clear_requests();
  // Waits (bounded) until at least n requests have been recorded.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  // TLS connections accepted so far.
  std::size_t connection_count() const;
  // Connections accepted and not yet closed by either side.
  std::size_t open_connection_count() const;
  // Closes the connections of every hung answer.
  void release_hung();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::testing
