#pragma once
// What travels over the bridge: the page's message {"cmd": text, "args": value} and the
// reply envelope that the page's invoke() turns into a fulfilment or a rejection.
#include <optional>
#include <string>
#include <string_view>

#include "core/invoke.hpp"

namespace qv::shell {

// Nothing when the text is not such a message. Absent args count as an empty object.
std::optional<InvokeCall> parse_bridge_message(std::string_view text);

// {"ok":true,"value":…} or {"ok":false,"error":…}.
std::string reply_envelope(bool ok, std::string_view json_text);

}  // namespace qv::shell
