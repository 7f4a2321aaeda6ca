#include "api_client/http_exchange.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include "api_client/cookie_jar.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

constexpr std::uint32_t kHeaderLimit = 1u << 20;
constexpr const char* kClosedEarly = "connection closed before the answer";

bool closed_early(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::ssl::error::stream_truncated || ec == http::error::partial_message;
}

http::request<http::string_body> build_message(const ExchangeContext& x, const HttpHop& hop) {
  const HttpTarget& t = hop.target;
  http::request<http::string_body> msg;
  msg.method_string(hop.method);
  msg.target(t.request_target);
  msg.version(11);
  msg.set("host", t.host_header);
  msg.set("user-agent", x.user_agent);
  msg.set("accept", "*/*");
  if (x.jar) {
    std::string cookies = x.jar->header_for(t.cookie_url);
    if (!cookies.empty()) msg.set("cookie", cookies);
  }
  for (const auto& [name, value] : hop.headers) msg.insert(name, value);
  if (hop.body) {
    msg.body() = *hop.body;
    msg.set("content-length", std::to_string(hop.body->size()));
  } else if (hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH") {
    msg.set("content-length", "0");
  }
  return msg;
}

}  // namespace

// A pooled connection that turns out to be closed before the request went out (or, for
// idempotent methods, before any byte of the answer came) is replaced by a fresh one, once.
asio::awaitable<Expected<HttpResponse, std::string>> exchange(const ExchangeContext& x, const HttpHop& hop) {
  const HttpTarget& t = hop.target;
  for (int attempt = 0;; ++attempt) {
    ConnectionPtr c = attempt == 0 ? x.pool.take_idle(t.origin_key) : nullptr;
    const bool reused = c != nullptr;
    if (!c) {
      auto made = co_await open_connection(x.executor, x.tls, t);
      if (!made) co_return unexpected(std::move(made).error());
      c = std::move(*made);
    }
    auto msg = build_message(x, hop);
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
      if (reused && nothing_came && hop.method != "POST" && hop.method != "PATCH") continue;
      co_return unexpected(closed_early(ec) ? std::string(kClosedEarly) : "invalid answer: " + ec.message());
    }

    HttpResponse response;
    auto& head = parser.get();
    response.status = head.result_int();
    std::vector<std::string> set_cookies;
    for (const auto& field : head) {
      response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      if (beast::iequals(field.name_string(), "set-cookie")) set_cookies.emplace_back(field.value());
    }
    // Cookies count from the moment the head arrived, whatever becomes of the body.
    if (x.jar) x.jar->store_all(set_cookies, t.cookie_url);

    co_await http::async_read(c->stream, c->buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return response;  // body unreadable: nullopt
    const bool keep_alive = parser.get().keep_alive() && !parser.need_eof();
    response.body = std::move(parser.get().body());
    if (keep_alive) x.pool.give_back(t.origin_key, std::move(c));
    co_return response;
  }
}

}  // namespace qv
