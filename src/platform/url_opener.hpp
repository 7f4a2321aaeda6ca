#pragma once
// Hands a web address to the desktop, to be opened with the user's default program for it
// (on Windows ShellExecuteExW with the default verb, shown normally; on Linux GIO's default
// handler). The outcome is neither reported nor logged: a payment page's address is
// nobody's business.
#include <string>
#include <string_view>

namespace qv {

// Only an address of the schemes http, https, mailto and tel is handed on. The address
// may come from the network, and given to the desktop anything else (a program's path, a
// file: or a share's address, the empty text) could start a program or open a folder.
bool opens_with_default_program(std::string_view url);

// Blocks until the desktop has taken the address (or refused it). Call it on the UI
// thread.
void open_with_default_program(const std::string& url);

}  // namespace qv
