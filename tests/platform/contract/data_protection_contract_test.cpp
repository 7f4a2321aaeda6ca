// What every back end's data protection must do.
#include "platform/data_protection.hpp"

#include <gtest/gtest.h>

#include "platform/testing/protect_from_threads.hpp"
#include "platform/testing/unreadable_memory.hpp"
#include "platform/testing/user_sandbox.hpp"

namespace qv {
namespace {

// The sandbox lives as long as each test, so every protect and unprotect call in it runs while the
// sandbox exists.
class DataProtectionContract : public ::testing::Test {
 protected:
  testing::UserSandbox user;
};

TEST_F(DataProtectionContract, RoundTrip) {
  for (const std::string& plain : {std::string(), std::string("a=1\n"), std::string(100000, '\xff')}) {
    auto blob = protect_bytes(plain);
    ASSERT_TRUE(blob) << blob.error();
    // The blob must not hold the plain text; for empty input a fixed pair of bytes is searched for
    // instead, since finding an empty string always succeeds.
    EXPECT_EQ(blob->find(plain.empty() ? std::string("\x01\x02") : plain), std::string::npos);
    auto back = unprotect_bytes(*blob);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, plain);
  }
}

// Equal inputs must not give equal blobs.
TEST_F(DataProtectionContract, EachBlobIsItsOwn) {
  auto a = protect_bytes("same");
  auto b = protect_bytes("same");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST_F(DataProtectionContract, DamagedOrShortBlobsFail) {
  auto blob = protect_bytes("secret cookies");
  ASSERT_TRUE(blob);
  std::string flipped = *blob;
  // Changes are made one at a time: a byte inside, the last byte, a blob one byte short, only its
  // first 28 bytes, nothing, and text never protected. Each must fail with an error text.
  flipped[20] ^= 1;
  std::string tag_flipped = *blob;
  tag_flipped.back() ^= 1;
  for (const std::string& bad : {flipped, tag_flipped, blob->substr(0, blob->size() - 1), blob->substr(0, 28),
                                 std::string(), std::string("plain text, never protected")}) {
    auto r = unprotect_bytes(bad);
    ASSERT_FALSE(r) << bad.size();
    EXPECT_FALSE(r.error().empty());
  }
}

TEST_F(DataProtectionContract, ConcurrentFirstUsesCanAllBeUnprotected) {
  // Sixteen threads protect at once on first use; whatever key each one settled on, every blob
  // must open again.
  for (const auto& b : testing::protect_from_threads(16, "same key?")) {
    auto r = unprotect_bytes(b);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "same key?");
  }
}

// Inputs above the limit are refused before any byte is looked at: the memory below may not
// even be read. 2.5 GiB would go negative as an int length; above 4 GiB no longer fits a
// 32-bit one.
TEST_F(DataProtectionContract, InputsAboveTheLimitAreRefusedUnread) {
  // A first protection makes the key, so the refusals below come from size alone.
  ASSERT_TRUE(protect_bytes("makes the key"));
  // Sizes just above the limit, above the signed 32-bit range and above the unsigned one; the
  // memory is reserved but unreadable, so touching any byte would fault.
  for (const std::size_t size : {kMaxProtectedBytes + (std::size_t{64} << 10) + 1, std::size_t{2500} << 20,
                                 (std::size_t{4} << 30) + 1}) {
    SCOPED_TRACE(size);
    const testing::UnreadableMemory huge(size);
    ASSERT_TRUE(huge.reserved());
    auto unprotected = unprotect_bytes(huge.view());
    ASSERT_FALSE(unprotected);
    EXPECT_EQ(unprotected.error(), "the protected data is too large");
    auto protected_ = protect_bytes(huge.view());
    ASSERT_FALSE(protected_);
    EXPECT_EQ(protected_.error(), "the data is too large to protect");
  }
}

}  // namespace
}  // namespace qv
