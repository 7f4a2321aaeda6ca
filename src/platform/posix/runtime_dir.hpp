#pragma once
// Where the single-instance lock and endpoint live on POSIX; private to the back end.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

// $XDG_RUNTIME_DIR when it is an absolute, private folder of this user, else
// /tmp/<identifier>-<uid>, created 0700 and refused unless it is a real folder of this
// user that nobody else can enter.
Expected<std::filesystem::path, std::string> instance_runtime_dir(std::string_view identifier);

}  // namespace qv
