// The POSIX file access: mode bits, the system's texts, and what stands in a file's place
// (links, pipes, devices, shared data).
#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "support/temp_dir.hpp"

namespace qv {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

TEST(PosixFiles, WhatIsWrittenIsTheUsersOwn) {
  TempDir tmp;
  const auto file = tmp.path() / "f.txt";
  ASSERT_TRUE(write_file(file, "x").has_value());
  // Only the current user may read what is written (the engine file holds the user id).
  EXPECT_EQ(mode_of(file) & 0777, 0600u);
}

TEST(PosixFiles, ErrorsAreTheSystemTextAlone) {
  TempDir tmp;
  const auto missing = tmp.path() / "no" / "such";
  EXPECT_EQ(write_file(missing, "x").error(), "No such file or directory");
  EXPECT_EQ(read_file(missing).error(), "No such file or directory");
  EXPECT_EQ(remove_file(missing).error(), "No such file or directory");

  ASSERT_TRUE(write_file(tmp.path() / "plain", "x").has_value());
  EXPECT_EQ(create_dir_all(tmp.path() / "plain" / "sub").error(), "Not a directory");
  EXPECT_EQ(read_file(tmp.path()).error(), "Is a directory");
  EXPECT_EQ(write_file(tmp.path(), "x").error(), "Is a directory");
  std::filesystem::resize_file(tmp.path() / "plain", kMaxReadFileBytes + 1);
  EXPECT_EQ(read_file(tmp.path() / "plain").error(), "File too large");
}

void bind_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// Only a regular file is read: a pipe would block the caller for ever, a link to a device
// would feed it without end. Each is refused at once.
TEST(PosixFiles, OnlyARegularFileIsRead) {
  TempDir tmp;
  const auto target = tmp.path() / "target";
  ASSERT_TRUE(write_file(target, "content").has_value());
  const auto place = tmp.path() / "session.bin";
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* error;
  } cases[] = {
      {"a pipe nobody writes to", [&] { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }, "Not a regular file"},
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", place); },
       "Too many levels of symbolic links"},
      {"a link to a regular file", [&] { fs::create_symlink(target, place); }, "Too many levels of symbolic links"},
      {"a socket", [&] { bind_socket(place); }, "No such device or address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(place);
    c.arrange();
    const auto started = std::chrono::steady_clock::now();
    auto read = read_file(place);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  EXPECT_EQ(read_file("/dev/zero").error(), "Not a regular file");
}

// A write never goes through what stands in the file's place: a link (to a file of the
// user's or to nowhere), a pipe, a socket, or a second name of another file's data is
// removed, the file written as a new regular file, and what it pointed at left alone.
TEST(PosixFiles, WriteNeverGoesThroughWhatStandsInTheFilesPlace) {
  TempDir tmp;
  const auto target = tmp.path() / "target";
  const auto place = tmp.path() / "sb-config.json";
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"a link to another file", [&] { fs::create_symlink(target, place); }},
      {"a link to nowhere", [&] { fs::create_symlink(tmp.path() / "nowhere", place); }},
      {"a link to a folder", [&] { fs::create_directory_symlink(tmp.path(), place); }},
      {"a pipe nobody reads", [&] { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }},
      {"a socket", [&] { bind_socket(place); }},
      {"a second name of another file", [&] { fs::create_hard_link(target, place); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(place);
    std::error_code ignored;
    fs::remove(tmp.path() / "nowhere", ignored);
    ASSERT_TRUE(write_file(target, "precious").has_value());
    c.arrange();

    auto written = write_file(place, "protected blob");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_TRUE(S_ISREG(mode_of(place)));
    EXPECT_EQ(mode_of(place) & 0777, 0600u);
    EXPECT_EQ(read_file(place).value(), "protected blob");
    EXPECT_EQ(read_file(target).value(), "precious");
    EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
  }
}

TEST(PosixFiles, AnExistingFileIsWrittenInPlace) {
  TempDir tmp;
  const auto file = tmp.path() / "f";
  ASSERT_TRUE(write_file(file, "first, and longer").has_value());
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(write_file(file, "second").has_value());
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // no temporary file renamed into place
  EXPECT_EQ(read_file(file).value(), "second");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The program's own folders are never reached through a link: a link in the way is removed
// (only the link) and a real folder made; what it pointed at stays as it was.
TEST(PosixFiles, AnOwnFolderIsNeverALink) {
  const struct {
    const char* what;
    std::function<void(const fs::path& place, const fs::path& elsewhere)> plant;
    const char* error;  // none: a real folder stands there afterwards
  } cases[] = {
      {"nothing there", [](const fs::path&, const fs::path&) {}, nullptr},
      {"a real folder", [](const fs::path& place, const fs::path&) { fs::create_directory(place); }, nullptr},
      {"a link to another folder",
       [](const fs::path& place, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, place); }, nullptr},
      {"a link to nowhere",
       [](const fs::path& place, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere / "gone", place); },
       nullptr},
      {"a link to a file",
       [](const fs::path& place, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "session.bin", place); },
       nullptr},
      {"a regular file",
       [](const fs::path& place, const fs::path&) { ASSERT_TRUE(write_file(place, "x").has_value()); },
       "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const auto elsewhere = tmp.path() / "elsewhere";
    fs::create_directory(elsewhere);
    ASSERT_TRUE(write_file(elsewhere / "session.bin", "precious").has_value());
    const auto place = tmp.path() / "parent" / "com.quorvanta.vpn";
    fs::create_directory(place.parent_path());
    c.plant(place, elsewhere);

    auto made = create_own_dir(place);
    if (c.error) {
      ASSERT_FALSE(made.has_value());
      EXPECT_EQ(made.error(), c.error);
      EXPECT_FALSE(is_own_dir(place));
    } else {
      ASSERT_TRUE(made.has_value()) << made.error();
      EXPECT_TRUE(S_ISDIR(mode_of(place)));
      EXPECT_TRUE(is_own_dir(place));
      EXPECT_TRUE(fs::is_empty(place) || std::string(c.what) == "a real folder");
    }
    EXPECT_EQ(read_file(elsewhere / "session.bin").value(), "precious");
    EXPECT_FALSE(fs::exists(elsewhere / "gone"));
  }

  // A new folder is the user's only, its missing parents are made too.
  TempDir tmp;
  const auto deep = tmp.path() / "a" / "b" / "com.quorvanta.vpn";
  ASSERT_TRUE(create_own_dir(deep).has_value());
  EXPECT_EQ(mode_of(deep) & 0777, 0700u);
  EXPECT_FALSE(is_own_dir(tmp.path() / "missing"));
}

}  // namespace
}  // namespace qv
