// Windows data protection for the current user: one call of CryptProtectData or
// CryptUnprotectData each, without description, additional entropy or prompt, and never
// with a user interface.
#include "platform/data_protection.hpp"

#include <windows.h>
// After windows.h:
#include <dpapi.h>

#include "platform/windows/system_text.hpp"
#include "platform/windows/unique_handle.hpp"

namespace qv {
namespace {

// Room for what protection adds around the data (headers, salt, padding, signature).
constexpr std::size_t kBlobOverhead = 64u << 10;
static_assert(kMaxProtectedBytes + kBlobOverhead <= MAXDWORD);

DATA_BLOB blob_of(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

Expected<std::string, std::string> protect_bytes(std::string_view plain) {
  if (plain.size() > kMaxProtectedBytes) return unexpected(std::string("the data is too large to protect"));
  DATA_BLOB in = blob_of(plain);
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return unexpected(last_error_text());
  LocalMemory<BYTE> owned(out.pbData);
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

Expected<std::string, std::string> unprotect_bytes(std::string_view blob) {
  if (blob.size() > kMaxProtectedBytes + kBlobOverhead)
    return unexpected(std::string("the protected data is too large"));
  DATA_BLOB in = blob_of(blob);
  DATA_BLOB out{};
  LocalMemory<wchar_t> description;
  if (!::CryptUnprotectData(&in, description.out(), nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return unexpected(last_error_text());
  LocalMemory<BYTE> owned(out.pbData);
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

}  // namespace qv
