#pragma once
// The second start's hand-over message: "cwd|arg0|arg1…" in UTF-8 with a terminating zero,
// sent under the data identifier 1542.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

inline constexpr std::uint32_t kHandoverMessageId = 1542;
// Largest hand-over data a running instance accepts; a longer message is dropped.
inline constexpr std::uint32_t kMaxHandoverBytes = 1u << 20;

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
};

std::string encode_handover_text(std::string_view cwd, const std::vector<std::string>& args);
// Up to the first zero byte, invalid UTF-8 replaced by U+FFFD, split at every "|".
Handover decode_handover_text(std::string_view data);

// On the wire: the data identifier and the data length (32-bit each, host order), then
// the data.
std::string frame_handover(std::uint32_t id, std::string_view data);

// Reassembles one framed message from the bytes of a connection as they arrive.
class HandoverReader {
 public:
  enum class Status { NeedMore, Complete, TooLarge };
  Status feed(std::string_view bytes);
  std::uint32_t id() const { return id_; }
  const std::string& data() const { return data_; }

 private:
  std::string buffer_;
  std::uint32_t id_ = 0;
  std::string data_;
  Status status_ = Status::NeedMore;
};

}  // namespace qv::shell
