#pragma once
// What travels over the bridge: the page's message {"id": call id, "cmd": text, "args":
// value}, and the script that answers a call by its id.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/invoke.hpp"
#include "util/expected.hpp"

namespace qv::shell {

// Ids are whole numbers the page's script can hold exactly: 0 to 2^53 - 1.
inline constexpr std::uint64_t kMaxCallId = (std::uint64_t{1} << 53) - 1;
// A longer message is refused unread (a command's arguments are a few short texts).
inline constexpr std::size_t kMaxBridgeMessageBytes = 1u << 20;

struct BridgeCall {
  std::uint64_t id;
  InvokeCall call;  // command and arguments; absent args count as an empty object
};

// Why a message is not a call, and the id to refuse it under: none when the message names
// no usable id, so nothing can be answered.
struct BridgeRefusal {
  std::optional<std::uint64_t> id;
  std::string reason;
  friend bool operator==(const BridgeRefusal&, const BridgeRefusal&) = default;
};

// The call; or, for a malformed message, its refusal. A message that does not read as
// JSON (a lone surrogate escape, nesting past the reader's depth) still names its id when
// the page's script wrote it first, as it does.
Expected<BridgeCall, BridgeRefusal> parse_bridge_message(std::string_view text);

// The id of a message as the page's script writes it ({"id":<digits>, first), read
// without parsing the rest: for refusing a message too long to read.
std::optional<std::uint64_t> leading_call_id(std::string_view text);

// The script that settles call `id` in the page: fulfilled with, or rejected with, the
// JSON value `json_text` (empty: null).
std::string answer_script(std::uint64_t id, bool ok, std::string_view json_text);

}  // namespace qv::shell
