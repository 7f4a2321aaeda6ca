// The one translation unit that speaks Asio and Beast.
#include "api_client/http_client.hpp"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url.hpp>
#include <algorithm>
#include <map>
#include <mutex>

#include "api_client/ca_bundle.hpp"
#include "api_client/cookie_jar.hpp"
#include "runtime/asio_runtime.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
namespace urls = boost::urls;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr int kMaxRedirects = 10;
constexpr std::size_t kMaxIdlePerOrigin = 64;
constexpr std::uint32_t kHeaderLimit = 1u << 20;
constexpr const char* kClosedEarly = "connection closed before the answer";

// Where a request goes, taken apart once.
struct Target {
  urls::url url;
  std::string host;         // lower-case name or address text (IPv6 without brackets)
  bool host_is_ip = false;
  std::uint16_t port = 443;
  std::string host_header;  // host[:port], the port only when it is not 443
  std::string request_target;
  std::string origin_key;   // host and port: the pool's key
  CookieUrl cookie_url;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

Expected<Target, std::string> make_target(urls::url url) {
  if (!url.has_scheme() || !url.has_authority()) return unexpected(std::string("invalid URL"));
  if (url.scheme_id() != urls::scheme::https) return unexpected("unsupported URL scheme: " + std::string(url.scheme()));
  Target t;
  switch (url.host_type()) {
    case urls::host_type::ipv4:
      t.host = url.host_ipv4_address().to_string();
      t.host_is_ip = true;
      t.host_header = t.host;
      break;
    case urls::host_type::ipv6:
      t.host = url.host_ipv6_address().to_string();
      t.host_is_ip = true;
      t.host_header = "[" + t.host + "]";
      break;
    case urls::host_type::name: {
      std::string_view name = url.encoded_host();
      if (name.empty() || name.find('%') != std::string_view::npos) return unexpected(std::string("invalid URL"));
      t.host = to_lower(name);
      t.host_header = t.host;
      break;
    }
    default: return unexpected(std::string("invalid URL"));
  }
  if (url.has_port() && !url.port().empty()) {
    unsigned long port = 0;
    for (char c : url.port()) {
      port = port * 10 + static_cast<unsigned long>(c - '0');
      if (port > 65535) return unexpected(std::string("invalid URL"));
    }
    if (port == 0) return unexpected(std::string("invalid URL"));
    t.port = static_cast<std::uint16_t>(port);
  }
  if (t.port != 443) t.host_header += ":" + std::to_string(t.port);
  t.request_target = url.encoded_path().empty() ? "/" : std::string(url.encoded_path());
  if (url.has_query()) t.request_target += "?" + std::string(url.encoded_query());
  t.origin_key = t.host_header;
  t.cookie_url = CookieUrl{true, t.host, url.encoded_path().empty() ? "/" : std::string(url.encoded_path())};
  t.url = std::move(url);
  return t;
}

Expected<Target, std::string> parse_target(std::string_view text) {
  auto parsed = urls::parse_uri(text);
  if (!parsed) return unexpected(std::string("invalid URL"));
  return make_target(urls::url(*parsed));
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool closed_early(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == ssl::error::stream_truncated || ec == http::error::partial_message;
}

struct Connection {
  Connection(const asio::any_io_executor& ex, ssl::context& ctx) : stream(ex, ctx) {}
  ssl::stream<tcp::socket> stream;
  beast::flat_buffer buffer;
};
using ConnectionPtr = std::unique_ptr<Connection>;

// An idle connection is usable when nothing has arrived on it: neither data the client did
// not ask for nor the peer's close.
bool still_idle(Connection& c) {
  if (c.buffer.size() != 0 || SSL_pending(c.stream.native_handle()) > 0) return false;
  pollfd p{c.stream.lowest_layer().native_handle(), POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 0;
}

struct Exchange {
  HttpResponse response;
  bool keep_alive = false;
};

// The request as it goes to one hop of a redirect chain.
struct Hop {
  Target target;
  std::string method;
  HttpHeaders headers;
  std::optional<std::string> body;
};

Expected<Hop, std::string> first_hop(HttpRequest request) {
  auto target = parse_target(request.url);
  if (!target) return unexpected(std::move(target).error());
  Hop hop;
  hop.target = std::move(*target);
  hop.method = std::move(request.method);
  hop.headers = std::move(request.headers);
  hop.body = std::move(request.body);
  return hop;
}

// Turns `hop` into the next one when `response` redirects. False when the response is the
// final answer; true with `failure` set when the chain must end in an error.
bool follow_redirect(Hop& hop, const HttpResponse& response, int redirects_so_far, std::optional<std::string>& failure) {
  const unsigned s = response.status;
  if (!is_redirect(s)) return false;
  const auto location = std::find_if(response.headers.begin(), response.headers.end(),
                                     [](const auto& h) { return iequals(h.first, "location"); });
  if (location == response.headers.end()) return false;
  auto reference = urls::parse_uri_reference(location->second);
  if (!reference) return false;
  urls::url next;
  if (!urls::resolve(hop.target.url, *reference, next)) return false;
  if (redirects_so_far == kMaxRedirects) {
    failure = "too many redirects";
    return true;
  }
  if ((s == 303 && hop.method != "HEAD") || ((s == 301 || s == 302) && hop.method == "POST")) {
    hop.method = "GET";
    hop.body.reset();
    std::erase_if(hop.headers, [](const auto& h) {
      return iequals(h.first, "content-type") || iequals(h.first, "content-encoding") ||
             iequals(h.first, "content-language") || iequals(h.first, "content-location");
    });
  }
  auto next_target = make_target(std::move(next));
  if (!next_target) {
    failure = std::move(next_target).error();
    return true;
  }
  hop.target = std::move(*next_target);
  return true;
}

}  // namespace

struct HttpClient::Impl {
  asio::any_io_executor executor;
  ssl::context tls{ssl::context::tls_client};
  std::string user_agent;
  std::shared_ptr<CookieJar> jar;
  std::mutex pool_mutex;
  std::map<std::string, std::vector<ConnectionPtr>> idle;

  ConnectionPtr take_idle(const std::string& key) {
    std::vector<ConnectionPtr> stale;  // closed outside the lock
    std::lock_guard lock(pool_mutex);
    auto it = idle.find(key);
    if (it == idle.end()) return nullptr;
    while (!it->second.empty()) {
      ConnectionPtr c = std::move(it->second.back());
      it->second.pop_back();
      if (still_idle(*c)) return c;
      stale.push_back(std::move(c));
    }
    return nullptr;
  }

  void give_back(const std::string& key, ConnectionPtr c) {
    std::lock_guard lock(pool_mutex);
    auto& list = idle[key];
    if (list.size() < kMaxIdlePerOrigin) list.push_back(std::move(c));
  }

  asio::awaitable<Expected<ConnectionPtr, std::string>> connect(const Target& t) {
    error_code ec;
    std::vector<tcp::endpoint> endpoints;
    if (t.host_is_ip) {
      endpoints.emplace_back(asio::ip::make_address(t.host), t.port);
    } else {
      tcp::resolver resolver(executor);
      auto results = co_await resolver.async_resolve(t.host, std::to_string(t.port),
                                                     asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return unexpected("name lookup failed for " + t.host + ": " + ec.message());
      for (const auto& r : results) endpoints.push_back(r.endpoint());
    }
    auto c = std::make_unique<Connection>(executor, tls);
    co_await asio::async_connect(c->stream.lowest_layer(), endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::connection_refused) co_return unexpected("connection refused by " + t.host_header);
    if (ec) co_return unexpected("cannot connect to " + t.host_header + ": " + ec.message());
    c->stream.lowest_layer().set_option(tcp::no_delay(true), ec);

    SSL* ssl_handle = c->stream.native_handle();
    if (t.host_is_ip) {
      // No SNI for addresses; the certificate must name the address itself.
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_handle), t.host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl_handle, t.host.c_str());
      SSL_set_hostflags(ssl_handle, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      SSL_set1_host(ssl_handle, t.host.c_str());
    }
    co_await c->stream.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      const long verify = SSL_get_verify_result(ssl_handle);
      std::string reason = verify != X509_V_OK ? X509_verify_cert_error_string(verify) : ec.message();
      co_return unexpected("TLS handshake failed: " + reason);
    }
    co_return c;
  }

  http::request<http::string_body> build_message(const Target& t, const std::string& method,
                                                 const HttpHeaders& headers, const std::optional<std::string>& body) {
    http::request<http::string_body> msg;
    msg.method_string(method);
    msg.target(t.request_target);
    msg.version(11);
    msg.set("host", t.host_header);
    msg.set("user-agent", user_agent);
    msg.set("accept", "*/*");
    if (jar) {
      std::string cookies = jar->header_for(t.cookie_url);
      if (!cookies.empty()) msg.set("cookie", cookies);
    }
    for (const auto& [name, value] : headers) msg.insert(name, value);
    if (body) {
      msg.body() = *body;
      msg.set("content-length", std::to_string(body->size()));
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
      msg.set("content-length", "0");
    }
    return msg;
  }

  // One request and its answer on one connection; a pooled connection that turns out to be
  // closed before the request went out (or, for idempotent methods, before any byte of the
  // answer came) is replaced by a fresh one, once.
  asio::awaitable<Expected<Exchange, std::string>> exchange(const Target& t, const std::string& method,
                                                            const HttpHeaders& headers,
                                                            const std::optional<std::string>& body) {
    for (int attempt = 0;; ++attempt) {
      ConnectionPtr c = attempt == 0 ? take_idle(t.origin_key) : nullptr;
      const bool reused = c != nullptr;
      if (!c) {
        auto made = co_await connect(t);
        if (!made) co_return unexpected(std::move(made).error());
        c = std::move(*made);
      }
      auto msg = build_message(t, method, headers, body);
      error_code ec;
      co_await http::async_write(c->stream, msg, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (reused) continue;
        co_return unexpected(closed_early(ec) ? std::string(kClosedEarly) : "sending failed: " + ec.message());
      }

      http::response_parser<http::string_body> parser;
      parser.body_limit(boost::none);
      parser.header_limit(kHeaderLimit);
      const std::size_t read = co_await http::async_read_header(c->stream, c->buffer, parser,
                                                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        // The server may have closed the idle connection just as we reused it. Sending again
        // is safe only where a second arrival cannot do the work twice: never for a POST,
        // which may have been read and acted on (a payment, a sign-in) before the close.
        const bool nothing_came = read == 0 && c->buffer.size() == 0;
        if (reused && nothing_came && method != "POST" && method != "PATCH") continue;
        co_return unexpected(closed_early(ec) ? std::string(kClosedEarly) : "invalid answer: " + ec.message());
      }

      Exchange x;
      auto& head = parser.get();
      x.response.status = head.result_int();
      std::vector<std::string> set_cookies;
      for (const auto& field : head) {
        x.response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        if (iequals(field.name_string(), "set-cookie")) set_cookies.emplace_back(field.value());
      }
      // Cookies count from the moment the head arrived, whatever becomes of the body.
      if (jar) jar->store_all(set_cookies, t.cookie_url);

      co_await http::async_read(c->stream, c->buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return x;  // body unreadable: nullopt
      x.keep_alive = parser.get().keep_alive() && !parser.need_eof();
      x.response.body = std::move(parser.get().body());
      if (x.keep_alive) give_back(t.origin_key, std::move(c));
      co_return x;
    }
  }

  asio::awaitable<HttpResult> run(HttpRequest request) {
    auto first = first_hop(std::move(request));
    if (!first) co_return unexpected(std::move(first).error());
    Hop& hop = *first;
    for (int redirects = 0;; ++redirects) {
      auto x = co_await exchange(hop.target, hop.method, hop.headers, hop.body);
      if (!x) co_return unexpected(std::move(x).error());
      std::optional<std::string> failure;
      if (!follow_redirect(hop, x->response, redirects, failure)) co_return std::move(x->response);
      if (failure) co_return unexpected(std::move(*failure));
    }
  }
};

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

Expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientOptions options) {
  auto impl = std::make_shared<Impl>();
  impl->executor = runtime_executor();
  impl->user_agent = std::move(options.user_agent);
  impl->jar = std::move(options.cookie_jar);

  SSL_CTX* ctx = impl->tls.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  static constexpr unsigned char kAlpn[] = "\x08http/1.1";
  if (SSL_CTX_set_alpn_protos(ctx, kAlpn, sizeof kAlpn - 1) != 0)
    return unexpected(std::string("cannot set up TLS: ALPN"));
  impl->tls.set_verify_mode(ssl::verify_peer);

  const std::string_view pem = options.trust_anchors_pem ? std::string_view(*options.trust_anchors_pem)
                                                         : embedded_ca_bundle();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return unexpected(std::string("cannot set up TLS: out of memory"));
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  int added = 0;
  if (infos) {
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
      X509_INFO* info = sk_X509_INFO_value(infos, i);
      if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
  }
  ERR_clear_error();
  if (added == 0) return unexpected(std::string("no usable root certificate in the trust anchors"));
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

namespace {

asio::awaitable<void> run_and_report(std::shared_ptr<HttpClient::Impl> impl, HttpRequest request,
                                     std::function<void(HttpResult)> done) {
  std::optional<HttpResult> result;
  try {
    result.emplace(co_await impl->run(std::move(request)));
  } catch (const std::exception& e) {
    result.emplace(unexpected(std::string("request failed: ") + e.what()));
  }
  done(std::move(*result));
}

}  // namespace

void HttpClient::send(HttpRequest request, std::function<void(HttpResult)> done) {
  asio::co_spawn(impl_->executor, run_and_report(impl_, std::move(request), std::move(done)), asio::detached);
}

Task<HttpResult> HttpClient::request(HttpRequest request) {
  // Named locals rather than temporaries inside the co_await: GCC 12 mishandles the latter.
  std::function<void(std::function<void(HttpResult)>)> start =
      [this, request = std::move(request)](std::function<void(HttpResult)> done) mutable {
        send(std::move(request), std::move(done));
      };
  auto answer = await_callback<HttpResult>(std::move(start));
  co_return co_await answer;
}

}  // namespace qv
