#include "api_client/http_exchange.hpp"

#include <boost/asio/write.hpp>

#include "api_client/asio_continuation.hpp"
#include "api_client/cookie_jar.hpp"
#include "api_client/http_answer.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

constexpr const char* kClosedEarly = "connection closed before the answer";

bool closed_early(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::ssl::error::stream_truncated || ec == http::error::partial_message;
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

// The request's head and body in one buffer: one write, one TLS record for a small request.
void write_request(std::string& out, const ExchangeContext& x, const HttpHop& hop) {
  const HttpTarget& t = hop.target;
  out.clear();
  out += hop.method;
  out += ' ';
  out += t.request_target;
  out += " HTTP/1.1\r\n";
  append_field(out, "host", t.host_header);
  append_field(out, "user-agent", x.user_agent);
  append_field(out, "accept", "*/*");
  if (x.jar) {
    const std::string cookies = x.jar->header_for(t.cookie_url);
    if (!cookies.empty()) append_field(out, "cookie", cookies);
  }
  for (const auto& [name, value] : hop.headers) append_field(out, name, value);
  if (hop.body) {
    append_field(out, "content-length", std::to_string(hop.body->size()));
  } else if (hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH") {
    append_field(out, "content-length", "0");
  }
  out += "\r\n";
  if (hop.body) out += *hop.body;
}

// No real server sends more than a few hints before its answer.
constexpr int kMaxInterimAnswers = 16;

bool is_interim(unsigned status) { return status >= 100 && status < 200; }

// Reads past interim answers (100 Continue, 103 Early Hints) to the final answer and
// stores its cookies. A switch to another protocol (101) ends the exchange: this client
// speaks nothing but HTTP/1.1 on the connection.
asio::awaitable<Expected<HttpResponse, std::string>> read_final_answer(const ExchangeContext& x, const HttpTarget& t,
                                                                    HttpConnection& c, bool& keep_alive) {
  for (int interim = 0;; ++interim) {
    AnswerParser parser;
    const AnswerRead read = co_await read_answer(c.stream, c.buffer, parser, [&](const HttpResponse& head) {
      // Cookies count from the moment the head arrived, whatever becomes of the body.
      if (x.jar && !is_interim(head.status)) x.jar->store_all(parser.set_cookies(), t.cookie_url);
    });
    if (read.head_error) {
      co_return unexpected(closed_early(read.head_error) ? std::string(kClosedEarly)
                                                         : "invalid answer: " + read.head_error.message());
    }
    const unsigned status = parser.response().status;
    if (status == 101) co_return unexpected(std::string("the server switched to another protocol"));
    if (!is_interim(status)) {
      keep_alive = read.keep_alive;
      co_return std::move(parser.response());
    }
    if (interim + 1 == kMaxInterimAnswers) co_return unexpected(std::string("too many interim answers"));
  }
}

}  // namespace

// A request goes out once. Only a pooled connection found closed before a byte of the
// request went out is replaced by a fresh one: then the service provably never saw the
// request. Once sent, a request is never sent again: the service may have acted on it
// (a payment, a revoked session) although its answer never came.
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
    write_request(c->outgoing, x, hop);
    auto [ec, sent] = co_await continue_with(
        [&](auto handler) { asio::async_write(c->stream, asio::buffer(c->outgoing), std::move(handler)); });
    if (ec) {
      // Not one TLS record of the request went out whole: nothing of it can have been read.
      if (reused && sent == 0) continue;
      co_return unexpected(closed_early(ec) ? std::string(kClosedEarly) : "sending failed: " + ec.message());
    }

    bool keep_alive = false;
    auto answer = co_await read_final_answer(x, t, *c, keep_alive);
    if (!answer) co_return unexpected(std::move(answer).error());
    // Only a complete final answer leaves the connection ready for the next request.
    if (keep_alive) x.pool.give_back(t.origin_key, std::move(c));
    co_return std::move(*answer);  // body nullopt when it could not be read
  }
}

}  // namespace qv
