// What every back end's whole-file access must do.
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_dir.hpp"

namespace qv {
namespace {

using testing::TempDir;

TEST(FilesContract, WriteCreatesThenTruncates) {
  TempDir tmp;
  const auto file = tmp.path() / "f.txt";
  // Writing a short text over a longer one must truncate, leaving nothing of the first.
  ASSERT_TRUE(write_file(file, "a longer first text").has_value());
  ASSERT_TRUE(write_file(file, "short").has_value());
  auto back = read_file(file);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, "short");

  // A multi-megabyte text of odd length must come back byte for byte.
  const std::string big(3 * 1024 * 1024 + 7, '\x5a');
  ASSERT_TRUE(write_file(file, big).has_value());
  EXPECT_EQ(read_file(file).value(), big);
}

TEST(FilesContract, ErrorsGiveTheSystemsText) {
  TempDir tmp;
  // The parent folder does not exist, so writing, reading and removing must all fail with an error
  // text.
  const auto missing = tmp.path() / "no" / "such";
  for (const auto& error : {write_file(missing, "x").error(), read_file(missing).error(), remove_file(missing).error()})
    EXPECT_FALSE(error.empty());

  ASSERT_TRUE(write_file(tmp.path() / "plain", "x").has_value());
  // A folder cannot be made below a plain file.
  EXPECT_FALSE(create_dir_all(tmp.path() / "plain" / "sub").has_value());
}

TEST(FilesContract, FoldersExistenceAndRemoval) {
  TempDir tmp;
  const auto deep = tmp.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_dir_all(deep).has_value());
  ASSERT_TRUE(create_dir_all(deep).has_value());  // an existing folder is fine
  EXPECT_TRUE(path_exists(deep));

  const auto file = deep / "f";
  EXPECT_FALSE(path_exists(file));
  // An empty file exists and reads back as an empty string.
  ASSERT_TRUE(write_file(file, "").has_value());
  EXPECT_TRUE(path_exists(file));
  EXPECT_EQ(read_file(file).value(), "");
  ASSERT_TRUE(remove_file(file).has_value());
  EXPECT_FALSE(path_exists(file));
}

TEST(FilesContract, AFolderInAFilesPlaceIsNeitherReadNorWritten) {
  TempDir tmp;
  const auto folder = tmp.path() / "folder";
  ASSERT_TRUE(create_dir_all(folder).has_value());
  EXPECT_FALSE(read_file(folder).has_value());
  EXPECT_FALSE(write_file(folder, "x").has_value());
  // The failed write must leave the folder in place.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A damaged file of many gigabytes (sparse, so it costs no disk) is refused unread, at
// once and without running out of memory; up to the limit everything is read.
TEST(FilesContract, FilesAboveTheLimitAreRefusedUnread) {
  // Each case recreates the file empty and resizes it, so a sparse file of any size costs no disk
  // and no time to write.
  TempDir tmp;
  const auto file = tmp.path() / "big";
  const struct {
    std::uintmax_t size;
    std::size_t limit;
    bool readable;
  } cases[] = {
      {30ull << 30, kMaxReadFileBytes, false},
      {3ull << 30, kMaxReadFileBytes, false},
      {kMaxReadFileBytes + 1, kMaxReadFileBytes, false},
      {kMaxReadFileBytes, kMaxReadFileBytes, true},
      {10, 9, false},
      {10, 10, true},
  };
  // The 10/9 and 10/10 cases show the limit is inclusive: exactly `limit` bytes are read, one more
  // is refused. A refusal must come within five seconds, so the file is judged by size before any
  // reading.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    ASSERT_TRUE(write_file(file, "").has_value());
    std::filesystem::resize_file(file, c.size);
    const auto started = std::chrono::steady_clock::now();
    auto read = read_file(file, c.limit);
    EXPECT_EQ(read.has_value(), c.readable);
    if (read) {
      EXPECT_EQ(read->size(), c.size);
    } else {
      EXPECT_FALSE(read.error().empty());
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
  }
}

}  // namespace
}  // namespace qv
