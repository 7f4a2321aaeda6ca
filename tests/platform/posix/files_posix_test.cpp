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
