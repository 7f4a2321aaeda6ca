#pragma once
// One TLS connection to an origin, and how it is opened.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <memory>
#include <string>

#include "api_client/http_target.hpp"
#include "util/expected.hpp"

namespace qv {

struct HttpConnection {
  HttpConnection(const boost::asio::any_io_executor& executor, boost::asio::ssl::context& tls) : stream(executor, tls) {}
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream;
  boost::beast::flat_buffer buffer;  // bytes read and not yet parsed
  std::string outgoing;              // the request being sent; its capacity is kept
};
using ConnectionPtr = std::unique_ptr<HttpConnection>;

// Resolves the host, connects and completes the TLS handshake.
boost::asio::awaitable<Expected<ConnectionPtr, std::string>> open_connection(boost::asio::any_io_executor executor,
                                                                             boost::asio::ssl::context& tls,
                                                                             const HttpTarget& target);

// An idle connection is usable when nothing has arrived on it since its last answer:
// neither bytes the client did not ask for nor the peer's close.
bool still_idle(HttpConnection& connection);

}  // namespace qv
