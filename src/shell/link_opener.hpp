#pragma once
// Opens a URL with the desktop's default program. Callable from any thread: the launch
// itself happens on the main thread. The outcome is not reported.
#include <string>

namespace qv::shell {

void open_with_default_program(const std::string& url);

}  // namespace qv::shell
