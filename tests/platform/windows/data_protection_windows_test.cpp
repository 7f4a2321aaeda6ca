// Windows data protection: the blob is CryptProtectData's own, for the current user, with
// no description; failures give the system's message; inputs above the limit are refused
// unread.
#include "platform/data_protection.hpp"

#include <windows.h>
// After windows.h:
#include <dpapi.h>

#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/testing/user_sandbox.hpp"
#include "platform/windows/system_text.hpp"

namespace qv {
namespace {

DATA_BLOB blob_of(const std::string& bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The session file as its writer makes it: the protected cookie lines, the whole file.
TEST(WindowsDataProtection, TheSessionFileIsOneBlobThatWindowsOpens) {
  testing::UserSandbox user;
  const std::string plain = "{\"raw_cookie\":\"sid=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT\"}\n";
  const auto folder = default_app_local_data_dir().value();
  ASSERT_TRUE(create_dir_all(folder).has_value());
  const auto file = folder / "session.bin";
  ASSERT_TRUE(write_file(file, protect_bytes(plain).value()).has_value());

  const std::string stored = read_file(file).value();
  DATA_BLOB in = blob_of(stored);
  DATA_BLOB out{};
  LPWSTR description = nullptr;
  ASSERT_TRUE(::CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
      << last_error_text();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.pbData), out.cbData), plain);
  EXPECT_TRUE(description == nullptr || *description == L'\0');
  ::LocalFree(out.pbData);
  ::LocalFree(description);

  // And what Windows protected for this user opens here.
  const std::string secret = "made by Windows";
  DATA_BLOB mine = blob_of(secret);
  DATA_BLOB theirs{};
  ASSERT_TRUE(::CryptProtectData(&mine, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &theirs));
  const std::string blob(reinterpret_cast<const char*>(theirs.pbData), theirs.cbData);
  ::LocalFree(theirs.pbData);
  EXPECT_EQ(unprotect_bytes(blob).value(), secret);
}

TEST(WindowsDataProtection, AFailureGivesTheSystemsMessage) {
  std::string damaged = protect_bytes("secret cookies").value();
  damaged[damaged.size() / 2] ^= 0x55;
  damaged.back() ^= 1;
  DATA_BLOB in = blob_of(damaged);
  DATA_BLOB out{};
  ASSERT_FALSE(::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  const DWORD code = ::GetLastError();
  auto r = unprotect_bytes(damaged);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), system_error_text(code));
  EXPECT_NE(r.error().back(), '\n');
}

// Inputs above the limit are refused before any byte is looked at: the memory below cannot
// even be read. Sizes above 4 GiB would not fit the calls' 32-bit lengths.
TEST(WindowsDataProtection, InputsAboveTheLimitAreRefusedUnread) {
  for (const std::size_t size : {kMaxProtectedBytes + (std::size_t{64} << 10) + 1, (std::size_t{4} << 30) + 1}) {
    SCOPED_TRACE(size);
    void* memory = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(memory, nullptr);
    const std::string_view huge(static_cast<const char*>(memory), size);
    auto unprotected = unprotect_bytes(huge);
    auto protected_ = protect_bytes(huge);
    ::VirtualFree(memory, 0, MEM_RELEASE);
    ASSERT_FALSE(unprotected);
    EXPECT_EQ(unprotected.error(), "the protected data is too large");
    ASSERT_FALSE(protected_);
    EXPECT_EQ(protected_.error(), "the data is too large to protect");
  }
}

}  // namespace
}  // namespace qv
