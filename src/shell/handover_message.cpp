/*
 * Builds and parses the bar-separated hand-over text and frames it with an 8-byte header.
 * HandoverReader gathers bytes across feed calls until one whole frame is in. It then keeps its
 * result and ignores the rest.
 */
#include "shell/handover_message.hpp"

#include <cstring>

#include "json/json.hpp"

namespace qv::shell {

std::string encode_handover_text(std::string_view cwd, const std::vector<std::string>& args) {
  std::string text(cwd);
  for (const auto& arg : args) {
    text += '|';
    text += arg;
  }
  // The terminating zero is part of the text, so the frame's length counts it.
  text.push_back('\0');
  return text;
}

Handover decode_handover_text(std::string_view data) {
  // Everything from the first zero on, the terminator included, is ignored.
  if (auto zero = data.find('\0'); zero != std::string_view::npos) data = data.substr(0, zero);
  const std::string text = lossy_utf8(data);
  Handover handover;
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    pieces.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // pieces always has at least one entry, so empty text gives an empty cwd and no args. Example:
  // "/d|a|b" gives cwd "/d" and args "a", "b".
  handover.cwd = std::move(pieces.front());
  handover.args.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  return handover;
}

std::string frame_handover(std::uint32_t id, std::string_view data) {
  std::string out(8, '\0');
  const auto length = static_cast<std::uint32_t>(data.size());
  std::memcpy(out.data(), &id, 4);
  std::memcpy(out.data() + 4, &length, 4);
  out.append(data);
  return out;
}

HandoverReader::Status HandoverReader::feed(std::string_view bytes) {
  // Once the status is Complete or TooLarge, more bytes are ignored and the same status comes
  // back.
  if (status_ != Status::NeedMore) return status_;
  buffer_.append(bytes);
  if (buffer_.size() < 8) return status_;
  std::uint32_t length;
  std::memcpy(&id_, buffer_.data(), 4);
  std::memcpy(&length, buffer_.data() + 4, 4);
  // The length is checked as soon as the header is in, before waiting for any data.
  if (length > kMaxHandoverBytes) return status_ = Status::TooLarge;
  if (buffer_.size() - 8 < length) return status_;
  data_ = buffer_.substr(8, length);
  buffer_.clear();
  return status_ = Status::Complete;
}

}  // namespace qv::shell
