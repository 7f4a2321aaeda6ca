// The client itself: its shared parts and the redirect chain of each request. The
// connection, its pool, TLS trust and the exchange on the wire have files of their own.
#include "api_client/http_client.hpp"

#include <atomic>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "api_client/cookie_jar.hpp"
#include "api_client/http_exchange.hpp"
#include "api_client/http_pool.hpp"
#include "api_client/http_redirect.hpp"
#include "api_client/http_tls.hpp"
#include "runtime/asio_runtime.hpp"

namespace qv {

namespace asio = boost::asio;

struct HttpClient::Impl {
  asio::ssl::context tls{asio::ssl::context::tls_client};
  std::string user_agent;
  std::shared_ptr<CookieJar> jar;
  ConnectionPool pool;

  asio::awaitable<HttpResult> run(HttpRequest request) {
    auto first = first_hop(std::move(request));
    if (!first) co_return unexpected(std::move(first).error());
    HttpHop& hop = *first;
    const ExchangeContext context{co_await asio::this_coro::executor, tls, pool, user_agent, jar.get()};
    for (int redirects = 0;; ++redirects) {
      auto response = co_await exchange(context, hop);
      if (!response) co_return unexpected(std::move(response).error());
      std::optional<std::string> failure;
      if (!follow_redirect(hop, *response, redirects, failure)) co_return std::move(*response);
      if (failure) co_return unexpected(std::move(*failure));
    }
  }
};

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

Expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientOptions options) {
  auto impl = std::make_shared<Impl>();
  impl->user_agent = std::move(options.user_agent);
  impl->jar = std::move(options.cookie_jar);
  auto trusted = set_up_trust(impl->tls, options.trust_anchors_pem);
  if (!trusted) return unexpected(std::move(trusted).error());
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
  } catch (...) {
    result.emplace(unexpected(std::string("request failed")));
  }
  done(std::move(*result));
}

// A request's time limit: whichever comes first, the answer or the end of the limit, is
// reported, once. A request that outlives its limit is left to end by itself (its answer is
// then dropped): cancelling it would need the request and the timer on one strand, and a
// coroutine spawned on a strand is destroyed twice by GCC 12 (a use after free).
struct TimeLimit {
  TimeLimit(const asio::any_io_executor& executor, std::chrono::milliseconds limit,
            std::function<void(HttpResult)> done)
      : timer(executor, limit), limit(limit), done(std::move(done)) {}
  void report(HttpResult result) {
    if (reported.exchange(true)) return;
    auto once = std::move(done);
    once(std::move(result));
  }
  asio::steady_timer timer;
  std::chrono::milliseconds limit;
  std::function<void(HttpResult)> done;
  std::atomic<bool> reported{false};
};

}  // namespace

void HttpClient::send(HttpRequest request, std::function<void(HttpResult)> done,
                      std::optional<std::chrono::milliseconds> time_limit) {
  // The runtime's threads start with the first request, not with the client.
  auto executor = runtime_executor();
  if (!time_limit) {
    asio::co_spawn(executor, run_and_report(impl_, std::move(request), std::move(done)), asio::detached);
    return;
  }
  auto limit = std::make_shared<TimeLimit>(executor, *time_limit, std::move(done));
  // The timer is never cancelled, so that no two threads touch it; it ends by itself.
  limit->timer.async_wait([limit](boost::system::error_code) {
    limit->report(unexpected("no answer within " + std::to_string(limit->limit.count()) + " ms"));
  });
  auto report = [limit](HttpResult result) { limit->report(std::move(result)); };
  asio::co_spawn(executor, run_and_report(impl_, std::move(request), std::move(report)), asio::detached);
}

Task<HttpResult> HttpClient::request(HttpRequest request, std::optional<std::chrono::milliseconds> time_limit) {
  // Named locals rather than temporaries inside the co_await: GCC 12 mishandles the latter.
  std::function<void(std::function<void(HttpResult)>)> start =
      [this, request = std::move(request), time_limit](std::function<void(HttpResult)> done) mutable {
        send(std::move(request), std::move(done), time_limit);
      };
  auto answer = await_callback<HttpResult>(std::move(start));
  co_return co_await answer;
}

}  // namespace qv
