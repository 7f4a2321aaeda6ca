#include "platform/current_dir.hpp"

#include <windows.h>

#include "platform/windows/system_text.hpp"

namespace qv {

std::string current_dir_text() {
  DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  // Another thread may change the folder between the two calls; then ask again.
  for (int attempt = 0; attempt < 4 && needed > 0; ++attempt) {
    std::wstring buffer(needed, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0) return {};
    if (length < needed) {
      buffer.resize(length);
      // A name with an unpaired surrogate is no Unicode text.
      return to_utf8_strict(buffer).value_or(std::string());
    }
    needed = length;
  }
  return {};
}

}  // namespace qv
