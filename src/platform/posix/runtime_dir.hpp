#pragma once
// Where the single-instance lock and endpoint live on POSIX; private to the back end.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

// The first private folder of this user (a real folder of its own, no link, that nobody
// else can enter) of:
// 1. $XDG_RUNTIME_DIR, when absolute;
// 2. /tmp/<identifier>-<uid>, created 0700;
// 3. "instance" in <data home>/<identifier> ($XDG_DATA_HOME, else ~/.local/share), created
//    0700: another local user can take the name under /tmp first, but not this one.
// The error says which folder was refused, or the system's text.
Expected<std::filesystem::path, std::string> instance_runtime_dir(std::string_view identifier);

}  // namespace qv
