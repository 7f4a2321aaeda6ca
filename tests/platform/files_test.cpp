/*
 * Checks the portable file helpers against real files inside a TempDir: writing creates or wholly
 * replaces a file, reading returns exactly what was written, folders are made with their missing
 * parents, and failures come back as the bare system message. Each test makes its own TempDir, so
 * no file carries over from one test to the next.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace qv {
namespace {

using testing::TempDir;

// The shorter second write must leave only "short"; a write that merely overwrote the start would
// leave "shortger first text".
TEST(Files, WriteCreatesThenTruncates) {
  TempDir tmp;
  const auto file = tmp.path() / "f.txt";
  ASSERT_TRUE(write_file(file, "a longer first text").has_value());
  ASSERT_TRUE(write_file(file, "short").has_value());
  auto back = read_file(file);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, "short");

  // Three MiB plus 7 bytes is not a multiple of any usual buffer size, so a read that stopped at a
  // buffer boundary would come back short.
  const std::string big(3 * 1024 * 1024 + 7, '\x5a');
  ASSERT_TRUE(write_file(file, big).has_value());
  EXPECT_EQ(read_file(file).value(), big);
  // Only the current user may read what is written (the engine file holds the user id).
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The 0777 mask keeps only the permission bits; 0600 is read and write for the owner and nothing
  // for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, ErrorsAreTheSystemTextAlone) {
  TempDir tmp;
  const auto missing = tmp.path() / "no" / "such";
  // The text carries no path or prefix, and the same missing folder fails all three calls alike.
  EXPECT_EQ(write_file(missing, "x").error(), "No such file or directory");
  EXPECT_EQ(read_file(missing).error(), "No such file or directory");
  EXPECT_EQ(remove_file(missing).error(), "No such file or directory");

  ASSERT_TRUE(write_file(tmp.path() / "plain", "x").has_value());
  // "plain" is a file, so no folder can be made beneath it.
  EXPECT_EQ(create_dir_all(tmp.path() / "plain" / "sub").error(), "Not a directory");
}

TEST(Files, FoldersExistenceAndRemoval) {
  TempDir tmp;
  const auto deep = tmp.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_dir_all(deep).has_value());
  ASSERT_TRUE(create_dir_all(deep).has_value());  // an existing folder is fine
  EXPECT_TRUE(path_exists(deep));

  const auto file = deep / "f";
  EXPECT_FALSE(path_exists(file));
  ASSERT_TRUE(write_file(file, "").has_value());
  EXPECT_TRUE(path_exists(file));
  EXPECT_EQ(read_file(file).value(), "");
  ASSERT_TRUE(remove_file(file).has_value());
  EXPECT_FALSE(path_exists(file));
}

}  // namespace
}  // namespace qv
