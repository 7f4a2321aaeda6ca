#pragma once
// Reads an answer from bytes in memory through the client's own reading path, with no
// socket: the stream hands the bytes out a piece at a time, then reports end of stream.
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_client/http_answer.hpp"

namespace qv::testing {

class MemoryStream {
 public:
  using executor_type = boost::asio::any_io_executor;

  MemoryStream(executor_type executor, std::string_view bytes, std::size_t piece)
      : executor_(std::move(executor)), bytes_(bytes), piece_(std::max<std::size_t>(piece, 1)) {}

  executor_type get_executor() const { return executor_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const MutableBuffers& into) {
          const std::size_t n =
              boost::asio::buffer_copy(into, boost::asio::buffer(bytes_.data(), std::min(piece_, bytes_.size())));
          bytes_.remove_prefix(n);
          boost::system::error_code ec;
          if (n == 0 && boost::asio::buffer_size(into) != 0) ec = boost::asio::error::eof;
          boost::asio::post(executor_, [handler = std::move(handler), ec, n]() mutable { std::move(handler)(ec, n); });
        },
        token, buffers);
  }

 private:
  executor_type executor_;
  std::string_view bytes_;
  std::size_t piece_;
};

struct AnswerFromBytes {
  AnswerRead read;
  HttpResponse response;  // as far as it was read
  std::vector<std::string> cookies_seen_at_head;
};

// Runs read_answer over `bytes`, `piece` bytes per read. An exception out of the reading
// path leaves this function.
inline AnswerFromBytes answer_from_bytes(std::string_view bytes, std::size_t piece) {
  boost::asio::io_context io;
  MemoryStream stream(io.get_executor(), bytes, piece);
  boost::beast::flat_buffer buffer;
  AnswerParser parser;
  AnswerFromBytes out;
  auto reading = [&]() -> boost::asio::awaitable<void> {
    out.read = co_await read_answer(stream, buffer, parser, [&](const HttpResponse&) {
      for (std::string_view c : parser.set_cookies()) out.cookies_seen_at_head.emplace_back(c);
    });
  };
  boost::asio::co_spawn(io, reading(), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
  out.response = std::move(parser.response());
  return out;
}

}  // namespace qv::testing
