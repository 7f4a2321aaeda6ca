#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/windows/system_text.hpp"
#include "platform/windows/unique_handle.hpp"

namespace qv {
namespace {

constexpr const char* kNotRegular = "Not a regular file";
// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack.
constexpr DWORD kErrorStoppedOnSymlink = 681;
// Readers never keep others from writing, replacing or deleting the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string os_error(DWORD code) { return system_error_text(code); }

bool is_folder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Removes what stands in a file's place: a link (to a file or to a folder) or a file, never
// a real folder. GetFileAttributesW looks at a link itself, not at what it points to.
bool remove_in_the_way(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(file.c_str()) != 0
                                                   : ::DeleteFileW(file.c_str()) != 0;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  return ::DeleteFileW(file.c_str()) != 0;
}

// Opens the file for writing without following a link and without truncating anything
// yet. A link (a reparse point), a device, or a file that shares its data with another
// name is removed once and a new file made in its place; whatever appears there meanwhile
// is refused.
Expected<UniqueHandle, std::string> open_own_regular_file(const std::filesystem::path& file) {
  for (int attempt = 0;; ++attempt) {
    const DWORD disposition = attempt == 0 ? OPEN_ALWAYS : CREATE_NEW;
    UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
      const DWORD error = ::GetLastError();
      // A folder refuses a file handle, a link to a folder too; only the link is removed.
      const DWORD attributes = ::GetFileAttributesW(file.c_str());
      if (attempt == 0 && error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && remove_in_the_way(file))
        continue;
      return unexpected(os_error(error));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return unexpected(last_error_text());
    const bool own_regular = ::GetFileType(handle.get()) == FILE_TYPE_DISK &&
                             (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
                             info.nNumberOfLinks <= 1;
    if (own_regular) return handle;
    handle.reset();  // a file still open cannot be removed
    if (attempt == 0 && remove_in_the_way(file)) continue;
    return unexpected(std::string(kNotRegular));
  }
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// Opens a regular file for reading without following a link. A reparse point that is no
// link (a file kept by a filter, such as a compressed or cloud file) is opened again
// normally, so that its filter gives the data, and only when that reaches the same file.
// A device or pipe is refused before anything is read from it.
Expected<UniqueHandle, std::string> open_regular_for_reading(const std::filesystem::path& file) {
  UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return unexpected(last_error_text());
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return unexpected(std::string(kNotRegular));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag))
    return unexpected(last_error_text());
  if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return unexpected(os_error(ERROR_ACCESS_DENIED));
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return handle;
  if (IsReparseTagNameSurrogate(tag.ReparseTag)) return unexpected(os_error(kErrorStoppedOnSymlink));
  UniqueHandle followed(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!followed) return unexpected(last_error_text());
  if (::GetFileType(followed.get()) != FILE_TYPE_DISK || !same_file(handle.get(), followed.get()))
    return unexpected(std::string(kNotRegular));
  return followed;
}

}  // namespace

Expected<void, std::string> create_dir_all(const std::filesystem::path& dir) {
  if (dir.empty() || is_folder(::GetFileAttributesW(dir.c_str()))) return {};
  if (::CreateDirectoryW(dir.c_str(), nullptr)) return {};
  DWORD error = ::GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    const auto parent = dir.parent_path();
    if (parent.empty() || parent == dir) return unexpected(os_error(error));
    if (auto made = create_dir_all(parent); !made) return made;
    if (::CreateDirectoryW(dir.c_str(), nullptr)) return {};
    error = ::GetLastError();
  }
  // Made by someone else meanwhile.
  if (error == ERROR_ALREADY_EXISTS && is_folder(::GetFileAttributesW(dir.c_str()))) return {};
  return unexpected(os_error(error));
}

Expected<void, std::string> create_own_dir(const std::filesystem::path& dir) {
  if (const auto parent = dir.parent_path(); !parent.empty() && parent != dir) {
    if (auto made = create_dir_all(parent); !made) return made;
  }
  if (::CreateDirectoryW(dir.c_str(), nullptr)) return {};
  const DWORD error = ::GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return unexpected(os_error(error));
  // GetFileAttributesW looks at a link or junction itself, not at what it points to.
  const DWORD attributes = ::GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return unexpected(last_error_text());
  // A link is refused, not removed: removing one is not done the same way by every
  // implementation of the system (Wine's RemoveDirectoryW empties the folder it points at).
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return unexpected(os_error(kErrorStoppedOnSymlink));
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
  return unexpected(os_error(error));
}

bool is_own_dir(const std::filesystem::path& dir) {
  const DWORD attributes = ::GetFileAttributesW(dir.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

Expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view bytes) {
  auto opened = open_own_regular_file(file);
  if (!opened) return unexpected(std::move(opened).error());
  UniqueHandle handle = std::move(*opened);
  if (!::SetEndOfFile(handle.get())) return unexpected(last_error_text());  // at offset 0: truncates
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) return unexpected(last_error_text());
    bytes.remove_prefix(written);
  }
  if (!handle.close()) return unexpected(last_error_text());
  return {};
}

Expected<std::string, std::string> read_file(const std::filesystem::path& file, std::size_t max_bytes) {
  auto opened = open_regular_for_reading(file);
  if (!opened) return unexpected(std::move(opened).error());
  const HANDLE handle = opened->get();
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size)) return unexpected(last_error_text());
  if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
    return unexpected(os_error(ERROR_FILE_TOO_LARGE));

  std::string out;
  out.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) return unexpected(last_error_text());
    if (got == 0) break;
    // The file may grow while it is read.
    if (got > max_bytes - out.size()) return unexpected(os_error(ERROR_FILE_TOO_LARGE));
    out.append(buffer, got);
  }
  return out;
}

Expected<void, std::string> remove_file(const std::filesystem::path& file) {
  if (!::DeleteFileW(file.c_str())) return unexpected(last_error_text());
  return {};
}

bool path_exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace qv
