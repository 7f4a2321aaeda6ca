#pragma once
// Reading an answer off a stream: the head, then the body, each within its cap. The
// bytes are parsed here, in the reading coroutine, never inside an I/O completion
// handler: whatever a peer sends can end only this request (an exception thrown while
// parsing reaches the request's own coroutine), never the thread that runs the handlers.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api_client/asio_continuation.hpp"
#include "api_client/http_message.hpp"

namespace qv {

// Four times the largest real answer (a subscription with several hundred servers is well
// under 1 MiB), and small enough that four answers read at once, with the JSON values read
// from them (kMaxJsonValues), stay within a few hundred megabytes. A longer body is a body
// that cannot be read.
inline constexpr std::size_t kMaxAnswerBody = 4u << 20;
// Status line and header fields together; also the most that may wait unparsed for a
// chunk line or the trailer to end. Room for thousands of cookies in one answer.
inline constexpr std::uint32_t kMaxAnswerHead = 1u << 20;
// One field's name or value. Real fields stay within a few KiB; no server sends 64 KiB.
inline constexpr std::size_t kMaxAnswerField = (64u << 10) - 1;

// Parses one answer into an HttpResponse: the head's fields as they came, the body
// appended as it arrives (never reserved ahead from what the answer announces), trailer
// fields dropped.
class AnswerParser final : public boost::beast::http::basic_parser<false> {
 public:
  AnswerParser();

  HttpResponse& response() { return response_; }
  // The values of the head's set-cookie fields, in order.
  std::vector<std::string_view> set_cookies() const;
  // The body, once the parser is done.
  std::string take_body() { return std::move(body_); }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;
  using field = boost::beast::http::field;
  using verb = boost::beast::http::verb;

  void on_request_impl(verb, string_view, string_view, int, error_code& ec) override;
  void on_response_impl(int code, string_view reason, int version, error_code& ec) override;
  void on_field_impl(field name, string_view name_string, string_view value, error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& content_length, error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body, error_code& ec) override;
  void on_finish_impl(error_code& ec) override;
  std::size_t append(string_view data, error_code& ec);

  HttpResponse response_;
  std::vector<std::size_t> set_cookie_fields_;
  std::string body_;
};

// How reading an answer ended.
struct AnswerRead {
  // Set when no complete head arrived: there is no answer at all.
  boost::beast::error_code head_error;
  // With head_error: not a byte of the answer had come.
  bool nothing_came = false;
  // Whether the body arrived whole and within its cap.
  bool body_read = false;
  // Whether the connection may carry another request.
  bool keep_alive = false;
};

namespace detail {

// Feeds the parser from the buffer and the stream until it has the head (head_only) or
// the whole message. Errors are the stream's or the parser's.
template <class Stream>
boost::asio::awaitable<boost::beast::error_code> parse_from(Stream& stream, boost::beast::flat_buffer& buffer,
                                                            AnswerParser& parser, bool head_only) {
  namespace http = boost::beast::http;
  constexpr std::size_t kReadSize = 16u << 10;
  auto finished = [&] { return head_only ? parser.is_header_done() : parser.is_done(); };
  for (;;) {
    if (finished()) co_return boost::beast::error_code{};
    if (buffer.size() != 0) {
      boost::beast::error_code ec;
      const std::size_t used = parser.put(buffer.data(), ec);
      buffer.consume(used);
      if (ec && ec != http::error::need_more) co_return ec;
      if (!ec && used != 0) continue;
    }
    // Only a head, a chunk line or a trailer waits here unparsed; none may grow past the cap.
    if (buffer.size() >= kMaxAnswerHead) co_return boost::beast::error_code(http::error::header_limit);
    const auto space = buffer.prepare(kReadSize);
    auto [ec, n] = co_await continue_with([&](auto handler) { stream.async_read_some(space, std::move(handler)); });
    buffer.commit(n);
    if (ec == boost::asio::error::eof) {
      if (!parser.got_some()) co_return boost::beast::error_code(http::error::end_of_stream);
      boost::beast::error_code eof_ec;
      parser.put_eof(eof_ec);  // complete for a body that runs to the close, else partial
      if (eof_ec) co_return eof_ec;
      continue;
    }
    if (ec) co_return ec;
  }
}

}  // namespace detail

// Reads one answer from `stream` into `parser`; `on_head` sees the response (status and
// headers) as soon as the head is complete, before the body is read.
template <class Stream, class OnHead>
boost::asio::awaitable<AnswerRead> read_answer(Stream& stream, boost::beast::flat_buffer& buffer,
                                               AnswerParser& parser, OnHead&& on_head) {
  AnswerRead read;
  read.head_error = co_await detail::parse_from(stream, buffer, parser, true);
  if (read.head_error) {
    read.nothing_came = !parser.got_some() && buffer.size() == 0;
    co_return read;
  }
  on_head(parser.response());
  const auto body_error = co_await detail::parse_from(stream, buffer, parser, false);
  if (body_error) co_return read;  // the body counts as unreadable; the connection is spent
  read.body_read = true;
  parser.response().body = parser.take_body();
  read.keep_alive = parser.keep_alive() && !parser.need_eof();
  co_return read;
}

}  // namespace qv
