#pragma once
// How the per-user folders join the application identifier; private to the Windows back
// end (and its tests, which try identifiers the build does not have).
#include <filesystem>
#include <string_view>

namespace qv {

// `base` joined with the identifier, which is UTF-8 text (a narrow text given to
// std::filesystem::path would be read in the ANSI code page instead).
std::filesystem::path app_folder_in(const std::filesystem::path& base, std::string_view identifier);

}  // namespace qv
