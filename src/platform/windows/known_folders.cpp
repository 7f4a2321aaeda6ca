#include "platform/known_folders.hpp"

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "build_settings.hpp"
#include "platform/windows/app_folder.hpp"
#include "platform/windows/system_text.hpp"

namespace qv {
namespace {

// The text SHGetKnownFolderPath hands out, freed with CoTaskMemFree.
class TaskMemoryText {
 public:
  TaskMemoryText() = default;
  TaskMemoryText(const TaskMemoryText&) = delete;
  TaskMemoryText& operator=(const TaskMemoryText&) = delete;
  ~TaskMemoryText() { ::CoTaskMemFree(text_); }
  PWSTR* out() { return &text_; }
  PCWSTR get() const { return text_; }

 private:
  PWSTR text_ = nullptr;
};

Expected<std::filesystem::path, std::string> known_folder(REFKNOWNFOLDERID id) {
  TaskMemoryText folder;  // the caller frees it even when the call fails
  if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, folder.out())) || folder.get() == nullptr)
    return unexpected(std::string("unknown path"));
  return std::filesystem::path(folder.get());
}

Expected<std::filesystem::path, std::string> app_folder(REFKNOWNFOLDERID id) {
  auto base = known_folder(id);
  if (!base) return base;
  return app_folder_in(*base, settings::kAppIdentifier);
}

}  // namespace

std::filesystem::path app_folder_in(const std::filesystem::path& base, std::string_view identifier) {
  return base / to_wide(identifier);
}

Expected<std::filesystem::path, std::string> default_app_local_data_dir() { return app_folder(FOLDERID_LocalAppData); }

Expected<std::filesystem::path, std::string> default_app_config_dir() { return app_folder(FOLDERID_RoamingAppData); }

Expected<std::filesystem::path, std::string> executable_dir() {
  // A path longer than MAX_PATH is cut to the buffer; grow it until the whole path fits
  // (the system's paths end at 32,767 characters).
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return unexpected(last_error_text());
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    if (buffer.size() > 32768) return unexpected(system_error_text(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qv
