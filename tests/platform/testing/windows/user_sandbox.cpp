// The user's folders come from the known folders, which Windows reads from the user's
// registry ("User Shell Folders"). For the sandbox's lifetime this process's
// HKEY_CURRENT_USER is a key of its own (RegOverridePredefKey) naming private folders, so
// the back end asks Windows as it always does and the product has no seam for tests.
#include "platform/testing/user_sandbox.hpp"

#include <windows.h>

#include <string>

#include "support/temp_dir.hpp"

namespace qv::testing {

namespace {

int& counter() {
  static int n = 0;
  return n;
}

constexpr const wchar_t* kShellFolders = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

bool set_text(HKEY key, const wchar_t* name, const std::wstring& value) {
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

struct UserSandbox::Saved {
  TempDir dir;
  std::wstring key_path;
  HKEY user_root = nullptr;
};

// A non-ASCII identifier and folder names, so that every test carries them through.
UserSandbox::UserSandbox()
    : identifier_("org.example.qv-t\xC3\xA9st-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  std::to_string(counter()++)),
      saved_(std::make_unique<Saved>()) {
  const auto local = local_data_ = saved_->dir.path() / u8"Lokale Daten \u00e4";
  const auto roaming = saved_->dir.path() / u8"Roaming \u00e4";
  std::filesystem::create_directories(local);
  std::filesystem::create_directories(roaming);

  saved_->key_path = L"Software\\qv-test-sandbox\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                     std::to_wstring(counter());
  HKEY folders = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, (saved_->key_path + kShellFolders).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &folders, nullptr) == ERROR_SUCCESS) {
    set_text(folders, L"Local AppData", local.native());
    set_text(folders, L"AppData", roaming.native());
    ::RegCloseKey(folders);
  }
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, saved_->key_path.c_str(), 0, KEY_ALL_ACCESS, &saved_->user_root) ==
      ERROR_SUCCESS)
    ::RegOverridePredefKey(HKEY_CURRENT_USER, saved_->user_root);
}

UserSandbox::~UserSandbox() {
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  if (saved_->user_root != nullptr) ::RegCloseKey(saved_->user_root);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, saved_->key_path.c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\qv-test-sandbox");  // when it is empty
}

}  // namespace qv::testing
