// The Windows file access: the system's texts, wide paths, and what stands in a file's
// place (devices, pipes, links, a second name of another file's data).
#include "platform/files.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/windows/system_text.hpp"
#include "platform/windows/unique_handle.hpp"
#include "support/temp_dir.hpp"

namespace qv {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;
// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack.
constexpr DWORD kErrorStoppedOnSymlink = 681;

BY_HANDLE_FILE_INFORMATION info_of(const fs::path& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  UniqueHandle handle(::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  EXPECT_TRUE(handle) << file;
  if (handle) ::GetFileInformationByHandle(handle.get(), &info);
  return info;
}

TEST(WindowsFiles, ErrorsAreTheSystemsTextWithoutALineBreak) {
  TempDir tmp;
  const auto missing_folder = tmp.path() / "no" / "such";
  const auto plain = tmp.path() / "plain";
  ASSERT_TRUE(write_file(plain, "x").has_value());
  const struct {
    const char* what;
    std::function<std::string()> error;
    DWORD code;
  } cases[] = {
      {"write into a missing folder", [&] { return write_file(missing_folder, "x").error(); }, ERROR_PATH_NOT_FOUND},
      {"read from a missing folder", [&] { return read_file(missing_folder).error(); }, ERROR_PATH_NOT_FOUND},
      {"read a missing file", [&] { return read_file(tmp.path() / "missing").error(); }, ERROR_FILE_NOT_FOUND},
      {"remove a missing file", [&] { return remove_file(tmp.path() / "missing").error(); }, ERROR_FILE_NOT_FOUND},
      {"a folder below a file", [&] { return create_dir_all(plain / "sub").error(); }, ERROR_ALREADY_EXISTS},
      {"read a folder", [&] { return read_file(tmp.path()).error(); }, ERROR_ACCESS_DENIED},
      {"write a folder", [&] { return write_file(tmp.path(), "x").error(); }, ERROR_ACCESS_DENIED},
      {"read a file above the limit", [&] { return read_file(plain, 0).error(); }, ERROR_FILE_TOO_LARGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = c.error();
    EXPECT_EQ(error, system_error_text(c.code));
    ASSERT_FALSE(error.empty());
    EXPECT_NE(error.back(), '\n');
    EXPECT_NE(error.back(), '\r');
  }
}

TEST(WindowsFiles, WidePathsRoundTrip) {
  TempDir tmp;
  const auto folder = tmp.path() / u8"\u00dcnic\u00f6de \u0444\u0430\u0439\u043b \U0001F600" / u8"\u00e4";
  ASSERT_TRUE(create_dir_all(folder).has_value());
  const auto file = folder / u8"session \u00e9.bin";
  ASSERT_TRUE(write_file(file, "bytes").has_value());
  EXPECT_TRUE(path_exists(file));
  EXPECT_EQ(read_file(file).value(), "bytes");
  // The names on disk are the wide names, not their bytes in some code page.
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(file.c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  ::FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"session \u00e9.bin");
  ASSERT_TRUE(remove_file(file).has_value());
  EXPECT_FALSE(path_exists(file));
}

// A device or a pipe is never read from or written to, so the caller never waits on one.
// Writing may already be refused by the system, in its own words.
TEST(WindowsFiles, DevicesAndPipesAreRefusedAtOnce) {
  TempDir tmp;
  const std::wstring pipe_name = L"\\\\.\\pipe\\qv-files-test-" + std::to_wstring(::GetCurrentProcessId());
  // A pipe whose server never writes nor reads.
  UniqueHandle pipe(::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 0, 0, 0,
                                       nullptr));
  ASSERT_TRUE(pipe);
  for (const fs::path& place : {fs::path(pipe_name), fs::path(L"NUL"), tmp.path() / "NUL"}) {
    SCOPED_TRACE(place.string());
    const auto started = std::chrono::steady_clock::now();
    auto read = read_file(place);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "Not a regular file");
    auto written = write_file(place, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(written.error().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

TEST(WindowsFiles, AnExistingFileIsWrittenInPlace) {
  TempDir tmp;
  const auto file = tmp.path() / "f";
  ASSERT_TRUE(write_file(file, "first, and longer").has_value());
  const auto before = info_of(file);
  ASSERT_TRUE(write_file(file, "second").has_value());
  const auto after = info_of(file);
  // The same file, not a temporary one renamed into place.
  EXPECT_EQ(before.nFileIndexHigh, after.nFileIndexHigh);
  EXPECT_EQ(before.nFileIndexLow, after.nFileIndexLow);
  EXPECT_EQ(read_file(file).value(), "second");
}

// A second name of another file's data is removed and the file written anew; the other
// name keeps what it had.
TEST(WindowsFiles, WriteNeverGoesThroughASecondNameOfAnotherFile) {
  TempDir tmp;
  const auto target = tmp.path() / "target";
  const auto place = tmp.path() / "session.bin";
  ASSERT_TRUE(write_file(target, "precious").has_value());
  ASSERT_TRUE(::CreateHardLinkW(place.c_str(), target.c_str(), nullptr));
  ASSERT_EQ(info_of(place).nNumberOfLinks, 2u);

  auto written = write_file(place, "protected blob");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(info_of(place).nNumberOfLinks, 1u);
  EXPECT_EQ(read_file(place).value(), "protected blob");
  EXPECT_EQ(read_file(target).value(), "precious");
}

// Links are reparse points: a write removes the link and writes a new file, a read refuses
// it; what the link points at is left alone. Wine makes no links, so this runs on Windows.
TEST(WindowsFiles, LinksAreNeitherReadNorWrittenThrough) {
  TempDir tmp;
  const auto target = tmp.path() / "target";
  const auto folder = tmp.path() / "folder";
  const auto place = tmp.path() / "sb-config.json";
  ASSERT_TRUE(create_dir_all(folder).has_value());
  const struct {
    const char* what;
    fs::path to;
    DWORD flags;
  } cases[] = {
      {"a link to a file", target, 0},
      {"a link to nowhere", tmp.path() / "nowhere", 0},
      {"a link to a folder", folder, SYMBOLIC_LINK_FLAG_DIRECTORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::DeleteFileW(place.c_str());
    ::RemoveDirectoryW(place.c_str());
    ASSERT_TRUE(write_file(target, "precious").has_value());
    ::CreateSymbolicLinkW(place.c_str(), c.to.c_str(), c.flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW(place.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      GTEST_SKIP() << "this system makes no symbolic links here";

    if (c.flags == 0 && c.to == target) {
      auto read = read_file(place);
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), system_error_text(kErrorStoppedOnSymlink));
    }
    auto written = write_file(place, "protected blob");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(::GetFileAttributesW(place.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(read_file(place).value(), "protected blob");
    EXPECT_EQ(read_file(target).value(), "precious");
    EXPECT_FALSE(path_exists(tmp.path() / "nowhere"));
    EXPECT_TRUE(fs::is_directory(folder));
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Turns the empty folder `place` into a junction (a mount point) to `target`; false when
// this system cannot.
bool make_junction(const fs::path& place, const fs::path& target) {
  if (!::CreateDirectoryW(place.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(8 + 8 + names);
  auto put16 = [&](std::size_t at, std::size_t value) {
    buffer[at] = static_cast<unsigned char>(value & 0xFF);
    buffer[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  put16(4, 8 + names);                                        // ReparseDataLength
  put16(8, 0);                                                // SubstituteNameOffset
  put16(10, substitute.size() * sizeof(wchar_t));             // SubstituteNameLength
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));       // PrintNameOffset
  put16(14, print.size() * sizeof(wchar_t));                  // PrintNameLength
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  UniqueHandle folder(::CreateFileW(place.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD returned = 0;
  const bool made = folder && ::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                                static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  folder.reset();
  const DWORD attributes = ::GetFileAttributesW(place.c_str());
  if (made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  ::RemoveDirectoryW(place.c_str());
  return false;
}

// The program's own folders are never reached through a junction or a folder link: the
// link is refused and stays, and so does what it points at.
TEST(WindowsFiles, AnOwnFolderIsNeverAJunctionOrALink) {
  const struct {
    const char* what;
    std::function<bool(const fs::path& place, const fs::path& elsewhere)> plant;
  } cases[] = {
      {"a junction", make_junction},
      {"a folder link",
       [](const fs::path& place, const fs::path& elsewhere) {
         ::CreateSymbolicLinkW(place.c_str(), elsewhere.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
         const DWORD attributes = ::GetFileAttributesW(place.c_str());
         return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
       }},
  };
  std::vector<std::string> not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const auto elsewhere = tmp.path() / "elsewhere";
    ASSERT_TRUE(create_dir_all(elsewhere).has_value());
    ASSERT_TRUE(write_file(elsewhere / "session.bin", "precious").has_value());
    const auto place = tmp.path() / "com.quorvanta.vpn";
    if (!c.plant(place, elsewhere)) {
      not_made.push_back(c.what);
      continue;
    }
    EXPECT_FALSE(is_own_dir(place));
    auto made = create_own_dir(place);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), system_error_text(kErrorStoppedOnSymlink));
    EXPECT_FALSE(is_own_dir(place));
    EXPECT_EQ(read_file(elsewhere / "session.bin").value(), "precious");
  }
  // A file in the folder's place is an error; a real folder is kept.
  TempDir tmp;
  ASSERT_TRUE(write_file(tmp.path() / "plain", "x").has_value());
  EXPECT_EQ(create_own_dir(tmp.path() / "plain").error(), system_error_text(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(create_own_dir(tmp.path() / "real").has_value());
  ASSERT_TRUE(write_file(tmp.path() / "real" / "kept", "x").has_value());
  ASSERT_TRUE(create_own_dir(tmp.path() / "real").has_value());
  EXPECT_TRUE(path_exists(tmp.path() / "real" / "kept"));
  if (not_made.size() == std::size(cases)) GTEST_SKIP() << "this system makes neither junctions nor folder links";
}

}  // namespace
}  // namespace qv
