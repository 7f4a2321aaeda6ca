#pragma once
// The text a second start hands to the running instance, the same on every system: the
// working folder and every argument (the program's path first) joined with "|", in UTF-8,
// ending with one zero byte. It travels under the data identifier 1542.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::uint32_t kHandoverMessageId = 1542;
// Largest hand-over data a running instance accepts; a longer one is dropped unread.
inline constexpr std::uint32_t kMaxHandoverBytes = 1u << 20;

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
};

std::string encode_handover_text(const Handover& handover);
// Up to the first zero byte, invalid UTF-8 replaced by U+FFFD, split at every "|": the
// first piece is the working folder, the others the arguments.
Handover decode_handover_text(std::string_view data);

}  // namespace qv
