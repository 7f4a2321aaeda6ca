#pragma once
// Awaiting an Asio operation as the continuation of the awaiting coroutine, as Asio's
// stackful coroutines do by default and its C++20 awaitables do not: an operation that
// completes at once (a read of bytes that are already there, a write the socket takes
// whole) then resumes the coroutine on the same thread instead of queueing it for another
// thread to wake up for.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <utility>

namespace qv {

template <class Handler>
struct ContinuationHandler {
  Handler handler;

  using executor_type = boost::asio::associated_executor_t<Handler>;
  executor_type get_executor() const noexcept { return boost::asio::get_associated_executor(handler); }

  template <class... Args>
  void operator()(Args&&... args) {
    std::move(handler)(std::forward<Args>(args)...);
  }
  friend bool asio_handler_is_continuation(ContinuationHandler*) { return true; }
};

// Starts an operation with `start(handler)` and awaits its (error_code, bytes) as a tuple.
template <class Start>
auto continue_with(Start start) {
  auto token = boost::asio::as_tuple(boost::asio::use_awaitable);
  return boost::asio::async_initiate<decltype(token), void(boost::system::error_code, std::size_t)>(
      [start = std::move(start)](auto handler) mutable {
        start(ContinuationHandler<decltype(handler)>{std::move(handler)});
      },
      token);
}

}  // namespace qv
