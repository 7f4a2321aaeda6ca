#pragma once
// Text conversions between the program's UTF-8 and the system's UTF-16, and the system's
// message for an error code. Private to the Windows back ends.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);

// UTF-16 to UTF-8, or nothing when the text holds an unpaired surrogate (it is no valid
// Unicode).
std::optional<std::string> to_utf8_strict(std::wstring_view wide);

// The system's message for an error code (FormatMessageW) in UTF-8, without the trailing
// line break; "error <code>" when the system has none.
std::string system_error_text(DWORD code);

// The message for the calling thread's last error.
std::string last_error_text();

}  // namespace qv
