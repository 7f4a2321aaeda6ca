#pragma once
// The XDG base folders of the current user; private to the POSIX back end.
#include <filesystem>
#include <string>

#include "util/expected.hpp"

namespace qv {

// $<xdg_var> when absolute, else ~/<fallback>; "unknown path" when no home folder is known.
Expected<std::filesystem::path, std::string> xdg_base_dir(const char* xdg_var, const char* fallback);

// $XDG_DATA_HOME, else ~/.local/share.
inline Expected<std::filesystem::path, std::string> xdg_data_home() {
  return xdg_base_dir("XDG_DATA_HOME", ".local/share");
}

}  // namespace qv
