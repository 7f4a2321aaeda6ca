// Any bytes a local peer may send through the hand-over reader, in the pieces the first
// byte chooses, and whatever it completes through the text decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "platform/handover_text.hpp"
#include "platform/posix/handover_wire.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_decoded(std::string_view data) {
  const qv::Handover handover = qv::decode_handover_text(data);
  std::string joined = handover.cwd;
  check(qv::is_valid_utf8(joined));
  for (const auto& arg : handover.args) {
    check(qv::is_valid_utf8(arg));
    check(arg.find('|') == std::string::npos);
    joined += '|';
    joined += arg;
  }
  check(handover.cwd.find('|') == std::string::npos);
  // Nothing is lost or added but the replacement of invalid UTF-8.
  const auto zero = data.find('\0');
  check(joined == qv::lossy_utf8(data.substr(0, zero)));
  // Valid text without a zero travels unchanged through the encoder.
  if (zero == std::string_view::npos && qv::is_valid_utf8(data))
    check(qv::encode_handover_text(handover) == std::string(data) + '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  qv::HandoverReader reader;
  for (std::size_t at = 0; at < bytes.size() && reader.status() == qv::HandoverReader::Status::NeedMore; at += piece)
    reader.feed(bytes.substr(at, piece));
  check(reader.data().size() <= qv::kMaxHandoverBytes);
  check(reader.data().size() <= bytes.size());
  if (reader.status() == qv::HandoverReader::Status::Complete) {
    check(bytes.substr(8, reader.data().size()) == reader.data());
    check_decoded(reader.data());
  }
  check_decoded(bytes);
  return 0;
}
