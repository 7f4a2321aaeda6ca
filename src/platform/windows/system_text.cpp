/*
 * Converts text between UTF-8 and UTF-16 with the system's two-pass calls, and turns error codes
 * into UTF-8 messages. Each conversion first asks for the needed length with a null buffer, sizes
 * the output to it, then converts into it. An empty input returns an empty result without calling
 * the system. to_utf8 and to_utf8_strict share utf8_of and differ only in its flags.
 */
#include "platform/windows/system_text.hpp"

#include <climits>
#include <cstdio>

#include "platform/windows/unique_handle.hpp"

namespace qv {
namespace {

// The conversion calls take int lengths; nothing the program converts (paths, arguments,
// messages) comes near that.
bool fits(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// Gives nullopt for text over INT_MAX units or when either pass fails. With WC_ERR_INVALID_CHARS
// the counting pass itself fails on an unpaired surrogate, which is how the strict form refuses
// it.
std::optional<std::string> utf8_of(std::wstring_view wide, DWORD flags) {
  if (wide.empty()) return std::string();
  if (!fits(wide.size())) return std::nullopt;
  const int length = static_cast<int>(wide.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  // The second pass must write exactly the counted bytes; any other count fails the whole
  // conversion.
  if (::WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, out.data(), needed, nullptr, nullptr) != needed)
    return std::nullopt;
  return out;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  // Empty, oversize and unconvertible input all come back as the same empty wstring.
  if (utf8.empty() || !fits(utf8.size())) return std::wstring();
  const int length = static_cast<int>(utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), needed);
  return out;
}

std::string to_utf8(std::wstring_view wide) { return utf8_of(wide, 0).value_or(std::string()); }

std::optional<std::string> to_utf8_strict(std::wstring_view wide) { return utf8_of(wide, WC_ERR_INVALID_CHARS); }

std::string system_error_text(DWORD code) {
  LocalMemory<wchar_t> buffer;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<LPWSTR>(buffer.out()), 0, nullptr);
  // When FormatMessageW finds no message it returns 0, so the view is empty whether or not the
  // buffer was set.
  std::wstring_view text(buffer.get() != nullptr ? buffer.get() : L"", length);
  // Trailing line breaks and spaces are trimmed, so a message of only whitespace falls through to
  // the numeric text.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.remove_suffix(1);
  if (!text.empty()) return to_utf8(text);
  char fallback[32];
  // HRESULT-style codes read best in hexadecimal.
  std::snprintf(fallback, sizeof fallback, code > 0xFFFF ? "error 0x%08lX" : "error %lu",
                static_cast<unsigned long>(code));
  return fallback;
}

std::string last_error_text() { return system_error_text(::GetLastError()); }

}  // namespace qv
