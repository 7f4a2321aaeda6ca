#pragma once
// One request and its answer on one connection, taken from the pool or opened for it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <string>
#include <string_view>

#include "api_client/http_message.hpp"
#include "api_client/http_pool.hpp"
#include "api_client/http_target.hpp"
#include "util/expected.hpp"

namespace qv {

class CookieJar;

// What every exchange of one client shares.
struct ExchangeContext {
  boost::asio::any_io_executor executor;
  boost::asio::ssl::context& tls;
  ConnectionPool& pool;
  std::string_view user_agent;
  CookieJar* jar;  // null: no cookies
};

// The answer to `hop`, its cookies stored in the jar; the failure text when no answer came.
boost::asio::awaitable<Expected<HttpResponse, std::string>> exchange(const ExchangeContext& context, const HttpHop& hop);

}  // namespace qv
