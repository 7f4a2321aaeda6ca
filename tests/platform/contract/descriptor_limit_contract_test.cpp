// What every back end's descriptor limit must do: after the raise, the process may hold as
// many descriptors as the system grants it, and raising again changes nothing.
#include "platform/descriptor_limit.hpp"

#include <gtest/gtest.h>

#include "platform/testing/descriptor_limit_probe.hpp"

namespace qv {
namespace {

TEST(DescriptorLimitContract, RaisesTheLimitToTheMostTheSystemGrants) {
  // Where the system has a limit, start from a low one, as a default of 1,024 would be.
  if (auto limit = testing::descriptor_limit(); limit && limit->hard > 256) {
    ASSERT_TRUE(testing::set_descriptor_soft_limit(256));
  }
  for (int i = 0; i < 2; ++i) {
    auto raised = raise_descriptor_limit();
    ASSERT_TRUE(raised) << raised.error();
    if (auto limit = testing::descriptor_limit()) {
      EXPECT_EQ(limit->soft, limit->hard);
    }
  }
}

}  // namespace
}  // namespace qv
