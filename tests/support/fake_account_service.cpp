/*
 * Runs an HTTPS/1.1 server on loopback for tests. The server makes its own certificates, requires
 * TLS 1.2 or newer, and takes http/1.1 through ALPN. One listening socket and accept thread runs
 * per port, and each accepted connection gets its own thread. That thread reads requests in a
 * loop, records each one, and calls the observer. It then answers with the first queued response
 * for the method and path, else the fixed one, else the handler, else 404, written as the
 * response's mode says. All shared state sits under one mutex. Its condition variable wakes
 * waiters for new requests, hung connections and stop. The destructor shuts every socket and joins
 * every thread.
 */
#include "fake_account_service.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "test_certificates.hpp"

namespace qv::testing {
namespace {

// Case-insensitive comparison for header names; the unsigned char cast keeps tolower defined for
// bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Only spaces and tabs are stripped, from both ends; used on header values after the colon.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Statuses not listed still get a phrase, "Status", so any code forms a complete status line.
const char* reason_phrase(unsigned status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Lets unique_ptr release the SSL_CTX with SSL_CTX_free.
struct SslCtxDeleter {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

}  // namespace

// Returns the first header whose name matches case-insensitively; later duplicates are only
// visible through header_count.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

std::size_t FakeRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); }));
}

// Content-length is not set here: head_of adds it from the body size when the response is written.
FakeResponse FakeResponse::json(unsigned status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("content-type", "application/json");
  return r;
}

FakeResponse FakeResponse::text(unsigned status, std::string body, std::string content_type) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("content-type", std::move(content_type));
  return r;
}

// A redirect has no body, so it goes out with content-length 0.
FakeResponse FakeResponse::redirect(unsigned status, std::string location) {
  FakeResponse r;
  r.status = status;
  r.headers.emplace_back("location", std::move(location));
  return r;
}

// A Hang response makes serve wait until release_hung() or stop, then close the connection without
// answering.
FakeResponse FakeResponse::hang() {
  FakeResponse r;
  r.mode = Mode::Hang;
  return r;
}

// The head declares declared_length bytes, but only partial_body is sent before the connection
// breaks.
FakeResponse FakeResponse::close_mid_body(unsigned status, std::string partial_body, std::size_t declared_length) {
  FakeResponse r;
  r.status = status;
  r.mode = Mode::CloseMidBody;
  r.body = std::move(partial_body);
  r.declared_length = declared_length;
  return r;
}

FakeResponse FakeResponse::close_without_answer() {
  FakeResponse r;
  r.mode = Mode::CloseWithoutAnswer;
  return r;
}

// In Raw mode the bytes are written exactly as given, with no head added, followed by
// close_notify.
FakeResponse FakeResponse::raw(std::string bytes) {
  FakeResponse r;
  r.mode = Mode::Raw;
  r.body = std::move(bytes);
  return r;
}

// Each call appends another interim head, all written before the final response. There is only one
// pause, taken after all interim heads; the last call sets it.
FakeResponse&& FakeResponse::after_interim(std::string head, std::chrono::milliseconds pause) && {
  interim.push_back(std::move(head));
  interim_pause = pause;
  return std::move(*this);
}

// The rvalue overload serves chains on a temporary; the lvalue one below serves a named response.
FakeResponse&& FakeResponse::with_header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}

FakeResponse& FakeResponse::with_header(std::string name, std::string value) & {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

struct FakeAccountService::Impl {
  // `done` is set as the thread's last locked step, so reaping never joins a thread still serving.
  // `fd` becomes -1 once closed. `alpn_offered` is filled by the ALPN callback during the
  // handshake.
  struct Connection {
    int fd = -1;
    std::uint64_t id = 0;
    std::string alpn_offered;
    std::thread thread;
    bool done = false;
  };

  std::string ca_pem;
  std::unique_ptr<SSL_CTX, SslCtxDeleter> ctx;
  struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    std::thread thread;
  };
  std::vector<Listener> listeners;

  // Guards every field below as well as each Connection's fd and done. `changed` is notified on
  // each recorded request, on release_hung and on stop.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  // release_hung bumps this counter. A hung connection waits until the counter differs from the
  // value it saw when it began hanging, so one bump frees all connections hung at that moment.
  std::uint64_t hung_generation = 0;
  std::list<Connection> connections;
  std::uint64_t next_connection_id = 1;
  // Keyed by method and path without query. A queued response is used once, in FIFO order; a fixed
  // one is reused; an emptied queue falls through to the fixed one.
  std::map<std::pair<std::string, std::string>, std::deque<FakeResponse>> queued;
  std::map<std::pair<std::string, std::string>, FakeResponse> fixed;
  Handler handler;
  std::function<void(const FakeRequest&)> observer;
  std::vector<FakeRequest> recorded;

  // Walks the client's ALPN list, where each entry is a length byte followed by that many bytes.
  // For example, "\x02h2\x08http/1.1" records "h2,http/1.1" and selects http/1.1. Without http/1.1
  // it returns NOACK, so the handshake goes on with no protocol chosen.
  static int alpn_select(SSL* ssl, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                         unsigned inlen, void*) {
    auto* conn = static_cast<Connection*>(SSL_get_app_data(ssl));
    std::string offered;
    bool has_http11 = false;
    for (unsigned i = 0; i < inlen;) {
      unsigned n = in[i];
      // std::min keeps a length byte that runs past the end of the list from reading beyond it.
      std::string proto(reinterpret_cast<const char*>(in + i + 1), std::min(n, inlen - i - 1));
      if (proto == "http/1.1") {
        has_http11 = true;
        *out = in + i + 1;
        *outlen = static_cast<unsigned char>(n);
      }
      offered += (offered.empty() ? "" : ",") + proto;
      i += n + 1;
    }
    // The Connection pointer comes from serve, which sets it as app data before SSL_accept.
    if (conn) conn->alpn_offered = offered;
    return has_http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
  }

  void start(const FakeServiceOptions& options) {
    // A peer that went away must not kill the test process on the next write.
    ::signal(SIGPIPE, SIG_IGN);
    // The server certificate covers the DNS names and IP addresses from the options; ca_pem lets
    // clients trust it.
    TestCertificates certs = make_test_certificates(options.dns_names, options.ip_addresses);
    ca_pem = certs.ca_pem;
    ctx.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx) throw std::runtime_error("fake service: SSL_CTX_new");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    BIO* cbio = BIO_new_mem_buf(certs.server_cert_pem.data(), static_cast<int>(certs.server_cert_pem.size()));
    X509* cert = PEM_read_bio_X509(cbio, nullptr, nullptr, nullptr);
    BIO_free(cbio);
    BIO* kbio = BIO_new_mem_buf(certs.server_key_pem.data(), static_cast<int>(certs.server_key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kbio, nullptr, nullptr, nullptr);
    BIO_free(kbio);
    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the local
    // cert and key are freed right after, whether setup succeeded or not.
    const bool ok = cert && key && SSL_CTX_use_certificate(ctx.get(), cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx.get(), key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("fake service: certificate setup");
    SSL_CTX_set_alpn_select_cb(ctx.get(), &Impl::alpn_select, nullptr);

    // One listener for base_url() plus one for each extra port.
    listeners.resize(1 + options.extra_ports);
    for (auto& l : listeners) {
      l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (l.fd < 0) throw std::runtime_error("fake service: socket");
      int one = 1;
      ::setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // Port 0 lets the kernel pick a free port, which getsockname reads back into l.port.
      addr.sin_port = 0;
      if (::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(l.fd, 512) != 0)
        throw std::runtime_error("fake service: bind/listen");
      socklen_t len = sizeof addr;
      ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len);
      l.port = ntohs(addr.sin_port);
    }
    // Accept threads start only after every socket is bound, so all ports are known when the
    // constructor returns.
    for (auto& l : listeners) l.thread = std::thread([this, fd = l.fd] { accept_loop(fd); });
  }

  // The order matters. First, stopping is marked and connection sockets are shut under the lock,
  // so blocked reads return. The notify wakes hung connections. Listening sockets are shut so
  // accept4 fails and the accept threads end and are joined. Only then is the connection list
  // taken, since no new entries can appear. It is joined outside the lock because each serve
  // thread takes the mutex at its end.
  void stop() {
    std::list<Connection> all;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      for (auto& c : connections)
        if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
    }
    changed.notify_all();
    for (auto& l : listeners) {
      if (l.fd < 0) continue;
      ::shutdown(l.fd, SHUT_RDWR);
      if (l.thread.joinable()) l.thread.join();
      ::close(l.fd);
    }
    {
      std::lock_guard lock(mutex);
      all.splice(all.end(), connections);
    }
    for (auto& c : all)
      if (c.thread.joinable()) c.thread.join();
  }

  // Called with the mutex held. A thread marked done has finished its last locked step, so join
  // only waits for it to return.
  void reap_finished_locked() {
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->done) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The result of accept4 is checked under the lock. After stop shuts the listening socket, the
  // loop returns, closing any connection that raced in.
  void accept_loop(int listen_fd) {
    for (;;) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard lock(mutex);
      if (stopping) {
        if (fd >= 0) ::close(fd);
        return;
      }
      // Other accept failures are simply retried.
      if (fd < 0) continue;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      reap_finished_locked();
      // std::list keeps element addresses stable while other entries are added or reaped, so the
      // serve thread can hold a plain pointer.
      auto& conn = connections.emplace_back();
      conn.fd = fd;
      conn.id = next_connection_id++;
      Connection* c = &conn;
      conn.thread = std::thread([this, c] { serve(*c); });
    }
  }

  // The handler is copied under the lock and called outside it, so it may call back into the
  // service, and other connections are not blocked while it runs.
  FakeResponse choose(const FakeRequest& request) {
    Handler h;
    {
      std::lock_guard lock(mutex);
      auto key = std::make_pair(request.method, request.path);
      if (auto q = queued.find(key); q != queued.end() && !q->second.empty()) {
        FakeResponse r = std::move(q->second.front());
        q->second.pop_front();
        return r;
      }
      if (auto f = fixed.find(key); f != fixed.end()) return f->second;
      h = handler;
    }
    if (h) return h(request);
    return FakeResponse::json(404, R"({"detail":"Not Found"})");
  }

  // Writes in chunks of at most 1 MiB so the length fits in int; any failed SSL_write returns
  // false.
  static bool write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
      int n = SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  enum class Read { Request, Ended, Refused };

  // Reads one request. Ended: the connection ended or sent no request line; Refused: the
  // head or the declared body is larger than any test sends, or the length is no number.
  static Read read_request(SSL* ssl, std::string& buffer, FakeRequest& out) {
    // Room for the largest cookie header the client's jar allows (50 cookies of 4 KiB).
    constexpr std::size_t kMaxHead = 1024 * 1024;
    // A body is allowed up to 16 MiB.
    constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
    char chunk[16384];
    std::size_t header_end;
    // The buffer may already hold bytes left over from a previous request on this connection.
    while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) return Read::Refused;
      int n = SSL_read(ssl, chunk, sizeof chunk);
      if (n <= 0) return Read::Ended;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    // The head is checked again because one read can take the buffer past the limit before the
    // blank line is found.
    if (header_end > kMaxHead) return Read::Refused;
    std::string_view head(buffer.data(), header_end);
    std::size_t line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    std::size_t sp1 = request_line.find(' ');
    std::size_t sp2 = request_line.rfind(' ');
    // A request line needs two separate spaces; anything else ends the connection without an
    // answer.
    if (sp1 == std::string_view::npos || sp2 == sp1) return Read::Ended;
    out.method = std::string(request_line.substr(0, sp1));
    out.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    out.path = out.target.substr(0, out.target.find('?'));
    std::size_t content_length = 0;
    // A head without CRLF is only a request line, so there are no header lines to parse.
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t end = head.find("\r\n", pos);
      if (end == std::string_view::npos) end = head.size();
      std::string_view line = head.substr(pos, end - pos);
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) return Read::Ended;
      std::string name(line.substr(0, colon));
      std::string value(trim(line.substr(colon + 1)));
      if (iequals(name, "content-length")) {
        // Content-length must be entirely digits, fit in size_t and be at most kMaxBody; "", "12a"
        // or 20 MiB each get Refused. If the header repeats, the last value counts.
        const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), content_length);
        if (value.empty() || error != std::errc() || at != value.data() + value.size() || content_length > kMaxBody)
          return Read::Refused;
      }
      out.headers.emplace_back(std::move(name), std::move(value));
      pos = end + 2;
    }
    // Drops the head and its CRLFCRLF; whatever follows is the body and possibly the next request.
    buffer.erase(0, header_end + 4);
    while (buffer.size() < content_length) {
      int n = SSL_read(ssl, chunk, sizeof chunk);
      if (n <= 0) return Read::Ended;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    // Bytes past the body stay in the buffer for the next loop iteration.
    out.body = buffer.substr(0, content_length);
    buffer.erase(0, content_length);
    return Read::Request;
  }

  // Content-length comes from the caller: the body size, or declared_length for CloseMidBody.
  // "connection: close" is added only when the connection will be closed after this response.
  static std::string head_of(const FakeResponse& r, std::size_t content_length, bool close) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
    for (const auto& [n, v] : r.headers) out += n + ": " + v + "\r\n";
    out += "content-length: " + std::to_string(content_length) + "\r\n";
    if (close) out += "connection: close\r\n";
    out += "\r\n";
    return out;
  }

  void serve(Connection& conn) {
    SSL* ssl = SSL_new(ctx.get());
    SSL_set_app_data(ssl, &conn);
    SSL_set_fd(ssl, conn.fd);
    // A failed handshake skips all requests; its queued OpenSSL errors are cleared on this thread.
    if (SSL_accept(ssl) == 1) {
      const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      std::string buffer;
      for (;;) {
        FakeRequest request;
        const Read read = read_request(ssl, buffer, request);
        // An oversized or malformed head gets a 400 with connection: close and close_notify; the
        // loop then ends because read is not Request.
        if (read == Read::Refused) {
          FakeResponse refused = FakeResponse::json(400, R"({"detail":"Bad request"})");
          write_all(ssl, head_of(refused, refused.body.size(), true) + refused.body);
          SSL_shutdown(ssl);
        }
        if (read != Read::Request) break;
        request.sni = sni ? sni : "";
        request.alpn_offered = conn.alpn_offered;
        request.connection_id = conn.id;
        std::function<void(const FakeRequest&)> observe;
        {
          // Recording before choose() lets wait_for_requests see a request even if its response
          // hangs.
          std::lock_guard lock(mutex);
          recorded.push_back(request);
          observe = observer;
        }
        changed.notify_all();
        if (observe) observe(request);
        FakeResponse response = choose(request);
        if (response.mode == FakeResponse::Mode::Hang) {
          std::unique_lock lock(mutex);
          const auto generation = hung_generation;
          // Wakes on stop or any release_hung after this point, then closes without answering.
          changed.wait(lock, [&] { return stopping || hung_generation != generation; });
          break;
        }
        if (response.mode == FakeResponse::Mode::CloseWithoutAnswer) break;
        if (response.mode == FakeResponse::Mode::Raw) {
          if (write_all(ssl, response.body)) SSL_shutdown(ssl);
          break;
        }
        if (response.mode == FakeResponse::Mode::CloseMidBody) {
          write_all(ssl, head_of(response, response.declared_length, false) + response.body);
          break;  // no close_notify: the connection breaks
        }
        std::string interim;
        for (const auto& head : response.interim) interim += head;
        // Interim heads are written before the final response, then the pause is taken.
        if (!interim.empty() && !write_all(ssl, interim)) break;
        if (response.interim_pause.count() > 0) std::this_thread::sleep_for(response.interim_pause);
        if (!write_all(ssl, head_of(response, response.body.size(), response.close) + response.body)) break;
        if (response.close) {
          SSL_shutdown(ssl);
          break;
        }
        // drop_after ends the connection after a full answer without close_notify.
        if (response.drop_after) break;
      }
    } else {
      ERR_clear_error();
    }
    ::shutdown(conn.fd, SHUT_RDWR);
    SSL_free(ssl);
    // Close and the fd reset happen under the lock, so stop() never shuts down a descriptor that
    // is closed or already reused.
    std::lock_guard lock(mutex);
    ::close(conn.fd);
    conn.fd = -1;
    conn.done = true;
  }
};

FakeAccountService::FakeAccountService(FakeServiceOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->start(options);
}

// Stops the server and joins all of its threads before Impl is destroyed.
FakeAccountService::~FakeAccountService() { impl_->stop(); }

std::string FakeAccountService::base_url() const { return "https://127.0.0.1:" + std::to_string(port()); }
std::uint16_t FakeAccountService::port() const { return impl_->listeners.front().port; }
std::vector<std::uint16_t> FakeAccountService::extra_ports() const {
  std::vector<std::uint16_t> ports;
  for (std::size_t i = 1; i < impl_->listeners.size(); ++i) ports.push_back(impl_->listeners[i].port);
  return ports;
}
const std::string& FakeAccountService::ca_pem() const { return impl_->ca_pem; }

// Replaces any earlier fixed response for the same method and path.
void FakeAccountService::on(std::string method, std::string path, FakeResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->fixed[{std::move(method), std::move(path)}] = std::move(response);
}

void FakeAccountService::enqueue(std::string method, std::string path, FakeResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued[{std::move(method), std::move(path)}].push_back(std::move(response));
}

void FakeAccountService::set_handler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

void FakeAccountService::set_observer(std::function<void(const FakeRequest&)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->observer = std::move(observer);
}

std::vector<FakeRequest> FakeAccountService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

void FakeAccountService::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

// Counts requests recorded since the last clear_requests(); returns false if the limit passes
// first.
bool FakeAccountService::wait_for_requests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->recorded.size() >= n; });
}

// Counts every connection accepted so far, including closed ones, since ids are never reused.
std::size_t FakeAccountService::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->next_connection_id - 1;
}

std::size_t FakeAccountService::open_connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<std::size_t>(
      std::count_if(impl_->connections.begin(), impl_->connections.end(), [](const auto& c) { return !c.done; }));
}

// Frees only connections hanging now; a Hang response chosen afterwards waits for the next call or
// stop.
void FakeAccountService::release_hung() {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->hung_generation;
  }
  impl_->changed.notify_all();
}

}  // namespace qv::testing
