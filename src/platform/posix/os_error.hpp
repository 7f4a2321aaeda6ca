#pragma once
// The system's text for an error number, alone or after what failed.
#include <cerrno>
#include <string>
#include <system_error>

namespace qv {

inline std::string os_error(int error) { return std::system_category().message(error); }

// Reads errno before anything else can change it.
inline std::string errno_text(const char* what) {
  const int error = errno;
  return std::string(what) + ": " + os_error(error);
}

}  // namespace qv
