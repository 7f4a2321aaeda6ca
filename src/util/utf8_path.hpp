#pragma once
// Paths to and from UTF-8 text. A narrow string given to std::filesystem::path, or taken
// from it with string(), is in the ANSI code page on Windows; these go through char8_t,
// which is UTF-8 on every system.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace qv
