/*
 * Opens TLS connections for requests and checks whether a pooled one may be reused.
 * open_connection takes an IP literal as is or resolves the name, tries each address in order
 * until one accepts, then hands the target to expect_certificate_for and completes the handshake,
 * turning every failure into text naming the host. still_idle relies on the non-blocking mode set
 * there to look at the socket without waiting.
 */
#include "api_client/http_connection.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <vector>

#include "api_client/http_tls.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

}  // namespace

asio::awaitable<Expected<ConnectionPtr, std::string>> open_connection(asio::any_io_executor executor,
                                                                      asio::ssl::context& tls, const HttpTarget& t) {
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
  auto c = std::make_unique<HttpConnection>(executor, tls);
  auto& socket = c->stream.next_layer();
  // Each address in turn, the socket opened here: a socket that cannot be had (no
  // descriptor left) fails with the system's own text.
  error_code failure = asio::error::host_not_found;  // no address at all
  bool connected = false;
  for (const auto& endpoint : endpoints) {
    // Closing first lets the one socket be reopened, with the matching protocol, for each address
    // after a failed attempt.
    socket.close(ec);
    socket.open(endpoint.protocol(), ec);
    if (!ec) co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      connected = true;
      break;
    }
    // Only the last address's error is reported; host_not_found remains only when there was no
    // address at all.
    failure = ec;
  }
  if (!connected) {
    if (failure == asio::error::connection_refused) co_return unexpected("connection refused by " + t.host_header);
    co_return unexpected("cannot connect to " + t.host_header + ": " + failure.message());
  }
  socket.set_option(tcp::no_delay(true), ec);
  // Only the idle check reads synchronously; it must never wait.
  socket.non_blocking(true, ec);

  expect_certificate_for(c->stream.native_handle(), t);
  co_await c->stream.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return unexpected(handshake_failure_text(c->stream.native_handle(), ec));
  co_return c;
}

bool still_idle(HttpConnection& c) {
  // Bytes already buffered, or decrypted and waiting inside TLS, mean the peer sent something
  // unasked.
  if (c.buffer.size() != 0 || SSL_pending(c.stream.native_handle()) > 0) return false;
  char byte;
  error_code ec;
  c.stream.next_layer().receive(asio::buffer(&byte, 1), tcp::socket::message_peek, ec);
  // Only would_block counts as idle; a waiting byte, the peer's close or any other error gives
  // false. The peek leaves any byte in place.
  return ec == asio::error::would_block;
}

}  // namespace qv
