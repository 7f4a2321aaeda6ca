#pragma once
// The process's working folder as text.
#include <string>

namespace qv {

// UTF-8; the empty text when the folder cannot be found out or its name is not valid
// Unicode.
std::string current_dir_text();

}  // namespace qv
