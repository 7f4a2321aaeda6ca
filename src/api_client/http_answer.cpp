/*
 * Collects one HTTP answer from Beast's parser callbacks: the status, every head field in arrival
 * order, and the body, appended piece by piece under kMaxAnswerBody. The positions of set-cookie
 * fields are noted as the head comes in, so set_cookies can hand out their values later.
 */
#include "api_client/http_answer.hpp"

namespace qv {

namespace http = boost::beast::http;

AnswerParser::AnswerParser() {
  header_limit(kMaxAnswerHead);
  body_limit(boost::none);  // the cap is checked here, as the body arrives
}

std::vector<std::string_view> AnswerParser::set_cookies() const {
  std::vector<std::string_view> values;
  values.reserve(set_cookie_fields_.size());
  // Indices rather than views are stored because headers can reallocate while the head is still
  // arriving.
  for (std::size_t i : set_cookie_fields_) values.emplace_back(response_.headers[i].second);
  return values;
}

void AnswerParser::on_request_impl(verb, string_view, string_view, int, error_code& ec) {
  ec = http::error::bad_version;  // only answers are read here
}

void AnswerParser::on_response_impl(int code, string_view, int, error_code&) {
  response_.status = static_cast<unsigned>(code);
}

void AnswerParser::on_field_impl(field name, string_view name_string, string_view value, error_code& ec) {
  // The size check comes before the trailer check, so an oversized trailer field also ends the
  // parse.
  if (name_string.size() > kMaxAnswerField || value.size() > kMaxAnswerField) {
    ec = http::error::header_limit;
    return;
  }
  if (is_header_done()) return;  // a trailer field
  if (name == field::set_cookie) set_cookie_fields_.push_back(response_.headers.size());
  response_.headers.emplace_back(std::string(name_string), std::string(value));
}

void AnswerParser::on_header_impl(error_code&) {}

void AnswerParser::on_body_init_impl(const boost::optional<std::uint64_t>& content_length, error_code& ec) {
  if (content_length && *content_length > kMaxAnswerBody) ec = http::error::body_limit;
}

std::size_t AnswerParser::on_body_impl(string_view body, error_code& ec) { return append(body, ec); }

void AnswerParser::on_chunk_header_impl(std::uint64_t size, string_view, error_code& ec) {
  // The subtraction cannot wrap, since append keeps body_.size() at most kMaxAnswerBody. With 10
  // bytes of room left, an 11-byte chunk is refused at its header.
  if (size > kMaxAnswerBody - body_.size()) ec = http::error::body_limit;
}

std::size_t AnswerParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) {
  return append(body, ec);
}

void AnswerParser::on_finish_impl(error_code&) {}

std::size_t AnswerParser::append(string_view data, error_code& ec) {
  if (data.size() > kMaxAnswerBody - body_.size()) {
    ec = http::error::body_limit;
    return 0;
  }
  body_.append(data.data(), data.size());
  return data.size();
}

}  // namespace qv
