/*
 * Gives the working folder as UTF-8 text, or empty text on failure or invalid UTF-8.
 */
#include "platform/current_dir.hpp"

#include <unistd.h>

#include <cerrno>

#include "json/json.hpp"

namespace qv {

std::string current_dir_text() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // The buffer doubles from 4096 bytes each time it is too small; a 2 MiB buffer is the last one
    // tried.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return is_valid_utf8(buffer) ? buffer : std::string();
}

}  // namespace qv
