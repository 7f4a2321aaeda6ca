#pragma once
// Hands a web address to the desktop, to be opened with the user's default program for it
// (on Windows ShellExecuteExW with the default verb, shown normally; on Linux GIO's default
// handler). Nothing is logged: a payment page's address is nobody's business.
#include <optional>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

// Why the address is not handed on, or none when it is. Only an address of the schemes
// http, https, mailto and tel goes on. The address may come from the network, and given to
// the desktop anything else (a program's path, a file: or a share's address, the empty
// text) could start a program or open a folder.
std::optional<std::string> url_opener_refusal(std::string_view url);

// Blocks the calling thread, whichever it is, until the desktop has taken the address, and
// answers the refusal above or the desktop's own failure text.
Expected<void, std::string> open_with_default_program(const std::string& url);

}  // namespace qv
