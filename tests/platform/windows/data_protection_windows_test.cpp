// Windows data protection: the blob is CryptProtectData's own, for the current user, with
// no description; failures give the system's message.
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

}  // namespace
}  // namespace qv
