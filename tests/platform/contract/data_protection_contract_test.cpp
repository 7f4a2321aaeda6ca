// What every back end's data protection must do.
#include "platform/data_protection.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/testing/user_sandbox.hpp"

namespace qv {
namespace {

class DataProtectionContract : public ::testing::Test {
 protected:
  testing::UserSandbox user;
};

TEST_F(DataProtectionContract, RoundTrip) {
  for (const std::string& plain : {std::string(), std::string("a=1\n"), std::string(100000, '\xff')}) {
    auto blob = protect_bytes(plain);
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(blob->find(plain.empty() ? std::string("\x01\x02") : plain), std::string::npos);
    auto back = unprotect_bytes(*blob);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, plain);
  }
}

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
    auto r = unprotect_bytes(b);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "same key?");
  }
}

}  // namespace
}  // namespace qv
