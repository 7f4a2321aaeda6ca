// Protection of the session file's content for the current user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "build_settings.hpp"
#include "temp_dir.hpp"
#include "platform/data_protection.hpp"

namespace qv {
namespace {

// Points the key at a fresh configuration folder for the test.
class DataProtectionTest : public ::testing::Test {
 protected:
  // Each test gets its own empty configuration folder by overwriting XDG_CONFIG_HOME before any
  // protect call, so the key file starts absent and no two tests share a key.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
  std::filesystem::path key_folder() const { return config.path() / settings::kAppIdentifier; }
  std::filesystem::path key_file() const { return key_folder() / "data-protection.key"; }

  testing::TempDir config;
};

// Returns only the permission bits; if stat fails the test is marked failed and the zeroed struct
// gives 0, which then fails the mode comparison as well.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST_F(DataProtectionTest, RoundTripAndTheKeyIsTheUsersOwn) {
  // An empty text, a short one and 100000 bytes of 0xff must all come back unchanged.
  for (const std::string& plain : {std::string(), std::string("a=1\n"), std::string(100000, '\xff')}) {
    auto blob = protect_bytes(plain);
    ASSERT_TRUE(blob) << blob.error();
    // A blob is the text plus 29 fixed bytes, one leading byte and 28 more: an empty text gives 29
    // bytes, "a=1\n" gives 33.
    EXPECT_EQ(blob->size(), 1 + 12 + plain.size() + 16);
    auto back = unprotect_bytes(*blob);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, plain);
  }
  // The first protect call created the key, so its folder and file must be open to their owner
  // only, and the key holds 32 bytes.
  EXPECT_EQ(mode_of(key_folder()), 0700u);
  EXPECT_EQ(mode_of(key_file()), 0600u);
  EXPECT_EQ(std::filesystem::file_size(key_file()), 32u);
}

TEST_F(DataProtectionTest, EachBlobHasItsOwnNonce) {
  auto a = protect_bytes("same");
  auto b = protect_bytes("same");
  ASSERT_TRUE(a && b);
  // The same input twice must give two different blobs, so each blob carries something chosen
  // afresh.
  EXPECT_NE(*a, *b);
}

TEST_F(DataProtectionTest, DamagedShortOrForeignBlobsFail) {
  auto blob = protect_bytes("secret cookies");
  ASSERT_TRUE(blob);
  std::string flipped = *blob;
  // The 14-byte text gives a 43-byte blob (1 + 12 + 14 + 16), so byte 20 lies past the first 13
  // fixed bytes, inside the protected text.
  flipped[20] ^= 1;
  std::string tag_flipped = *blob;
  tag_flipped.back() ^= 1;
  std::string version = *blob;
  version[0] = 2;
  // Besides the flipped bytes and the wrong first byte: a blob missing its last byte, 28 bytes
  // (one short of the smallest blob, an empty text's 29), nothing at all, and text never
  // protected; each must fail with a message.
  for (const std::string& bad : {flipped, tag_flipped, version, blob->substr(0, blob->size() - 1),
                                 blob->substr(0, 28), std::string(), std::string("plain text, never protected")}) {
    auto r = unprotect_bytes(bad);
    ASSERT_FALSE(r) << bad.size();
    EXPECT_FALSE(r.error().empty());
  }

  // Another user's key (another configuration folder) cannot open it.
  testing::TempDir other;
  ::setenv("XDG_CONFIG_HOME", other.path().c_str(), 1);
  // Protecting once under the new folder creates a second key there, so the old blob meets a key
  // that exists but differs.
  ASSERT_TRUE(protect_bytes("makes the other key"));
  auto foreign = unprotect_bytes(*blob);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), "the protected data is damaged or was protected for another user");
}

TEST_F(DataProtectionTest, UnprotectingNeverMakesAKey) {
  // 40 bytes starting with byte 1, longer than the 29-byte minimum; no key exists yet in this
  // folder, and failing to read must leave it that way.
  auto r = unprotect_bytes(std::string(40, 'x').replace(0, 1, 1, '\x01'));
  ASSERT_FALSE(r);
  EXPECT_FALSE(std::filesystem::exists(key_file()));
}

TEST_F(DataProtectionTest, ADamagedKeyFileFailsRatherThanBeingReplaced) {
  ASSERT_TRUE(protect_bytes("x"));
  { std::ofstream(key_file(), std::ios::trunc) << "short"; }
  // The key was cut to 5 bytes; protecting must report the damage and leave that file as it is
  // rather than writing a new key.
  auto r = protect_bytes("x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the data protection key is damaged");
  EXPECT_EQ(std::filesystem::file_size(key_file()), 5u);
}

TEST_F(DataProtectionTest, ConcurrentFirstUsesAgreeOnOneKey) {
  constexpr int kThreads = 16;
  std::vector<std::string> blobs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto b = protect_bytes("same key?");
      if (b) blobs[static_cast<std::size_t>(i)] = *b;
    });
  for (auto& t : threads) t.join();
  for (const auto& b : blobs) {
    // Every blob must open with the one key now on disk, so every thread used that key.
    auto r = unprotect_bytes(b);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "same key?");
  }
  std::size_t files = 0;
  // Counting regular files only; exactly one means the key file alone is left.
  for (const auto& e : std::filesystem::directory_iterator(key_folder())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary key left behind
}

}  // namespace
}  // namespace qv
