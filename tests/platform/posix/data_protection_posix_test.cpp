// The POSIX data protection: the blob layout, the per-user key file and its repair, and
// the exact size limit of a blob.
#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "build_settings.hpp"
#include "platform/files.hpp"
#include "platform/testing/protect_from_threads.hpp"
#include "platform/testing/unreadable_memory.hpp"
#include "platform/testing/user_sandbox.hpp"
#include "support/temp_dir.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The sandbox points the key at a fresh configuration folder for the test.
class PosixDataProtection : public ::testing::Test {
 protected:
  fs::path key_folder() const { return fs::path(std::getenv("XDG_CONFIG_HOME")) / settings::kAppIdentifier; }
  fs::path key_file() const { return key_folder() / "data-protection.key"; }

  testing::UserSandbox user;
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PosixDataProtection, BlobLayoutAndTheKeyIsTheUsersOwn) {
  for (const std::string& plain : {std::string(), std::string("a=1\n"), std::string(100000, '\xff')}) {
    auto blob = protect_bytes(plain);
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(blob->size(), 1 + 12 + plain.size() + 16);
    EXPECT_EQ(unprotect_bytes(*blob).value(), plain);
  }
  EXPECT_EQ(mode_of(key_folder()) & 0777, 0700u);
  EXPECT_EQ(mode_of(key_file()) & 0777, 0600u);
  EXPECT_EQ(fs::file_size(key_file()), 32u);
}

TEST_F(PosixDataProtection, AnotherVersionOrAnotherUsersKeyFails) {
  auto blob = protect_bytes("secret cookies");
  ASSERT_TRUE(blob);
  std::string version = *blob;
  version[0] = 2;
  EXPECT_FALSE(unprotect_bytes(version));

  // Another user's key (another configuration folder) cannot open it.
  testing::TempDir other;
  ::setenv("XDG_CONFIG_HOME", other.path().c_str(), 1);
  ASSERT_TRUE(protect_bytes("makes the other key"));
  auto foreign = unprotect_bytes(*blob);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), "the protected data is damaged or was protected for another user");
}

TEST_F(PosixDataProtection, UnprotectingNeverMakesAKey) {
  auto r = unprotect_bytes(std::string(40, 'x').replace(0, 1, 1, '\x01'));
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(key_file()));
}

TEST_F(PosixDataProtection, ConcurrentFirstUsesAgreeOnOneKey) {
  const auto blobs = testing::protect_from_threads(16, "same key?");
  for (const auto& b : blobs) EXPECT_TRUE(unprotect_bytes(b));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(key_folder())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary key left behind
}

// A key file that cannot be used protects nothing that could be read again, so the next
// protection replaces it (in one step, leaving no temporary file) instead of failing for
// ever. Unprotecting only reads: it leaves the damaged file as it is.
TEST_F(PosixDataProtection, AnUnusableKeyIsReplaced) {
  const fs::path elsewhere = fs::path(std::getenv("XDG_DATA_HOME")) / "elsewhere";
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"5 bytes", [&] { std::ofstream(key_file(), std::ios::trunc) << "short"; }},
      {"64 bytes", [&] { std::ofstream(key_file(), std::ios::trunc) << std::string(64, 'k'); }},
      {"empty", [&] { std::ofstream(key_file(), std::ios::trunc); }},
      {"a link to another file",
       [&] {
         fs::remove(key_file());
         fs::create_symlink(elsewhere, key_file());
       }},
      {"a pipe",
       [&] {
         fs::remove(key_file());
         ASSERT_EQ(::mkfifo(key_file().c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(elsewhere, std::ios::trunc) << std::string(32, 'e');
    auto old_blob = protect_bytes("before");
    ASSERT_TRUE(old_blob) << old_blob.error();
    c.damage();

    EXPECT_FALSE(unprotect_bytes(*old_blob));
    EXPECT_FALSE(S_ISREG(mode_of(key_file())) && fs::file_size(key_file()) == 32u);

    const auto started = std::chrono::steady_clock::now();
    auto blob = protect_bytes("after");
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(unprotect_bytes(*blob).value(), "after");
    EXPECT_TRUE(S_ISREG(mode_of(key_file())));
    EXPECT_EQ(mode_of(key_file()) & 0777, 0600u);
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    EXPECT_EQ(file_text(elsewhere), std::string(32, 'e'));  // a link's target is left alone
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(key_folder())) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

TEST_F(PosixDataProtection, AFolderInTheKeysPlaceIsAnErrorTold) {
  fs::create_directories(key_file() / "inside");
  for (bool protecting : {true, false}) {
    SCOPED_TRACE(protecting ? "protect" : "unprotect");
    ::testing::internal::CaptureStderr();
    auto r = protecting ? protect_bytes("x") : unprotect_bytes(std::string(40, '\x01'));
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(key_file().string()), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("is a folder"), std::string::npos) << r.error();
    EXPECT_EQ(told, r.error() + "\n");
  }
  EXPECT_TRUE(fs::is_directory(key_file() / "inside"));  // not ours to remove
}

// The smallest blob above the limit (a version byte, the nonce and the tag around one byte
// too many) is refused unread.
TEST_F(PosixDataProtection, TheSmallestBlobAboveTheLimitIsRefusedUnread) {
  ASSERT_TRUE(protect_bytes("makes the key"));
  const testing::UnreadableMemory huge(kMaxProtectedBytes + 1 + 12 + 16 + 1);
  ASSERT_TRUE(huge.reserved());
  auto r = unprotect_bytes(huge.view());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the protected data is too large");
}

}  // namespace
}  // namespace qv
