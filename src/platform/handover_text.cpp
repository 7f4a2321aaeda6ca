/*
 * Turns a Handover into its "|"-joined, zero-ended text and back; decoding keeps only what comes
 * before the first zero byte and splits at every bar.
 */
#include "platform/handover_text.hpp"

#include "json/json.hpp"

namespace qv {

std::string encode_handover_text(const Handover& handover) {
  std::string text(handover.cwd);
  for (const auto& arg : handover.args) {
    text += '|';
    text += arg;
  }
  text.push_back('\0');
  return text;
}

Handover decode_handover_text(std::string_view data) {
  if (auto zero = data.find('\0'); zero != std::string_view::npos) data = data.substr(0, zero);
  const std::string text = lossy_utf8(data);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    pieces.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  Handover handover;
  // The loop always pushes at least one piece, so front() exists even for empty data, which
  // decodes as an empty folder with no arguments.
  handover.cwd = std::move(pieces.front());
  handover.args.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  return handover;
}

}  // namespace qv
