// What every back end's known folders must give.
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include "build_settings.hpp"

namespace qv {
namespace {

TEST(KnownFoldersContract, PerUserFoldersAreAbsoluteAndNamedAfterTheApplication) {
  // Both per-user folders must be absolute paths whose last part is kAppIdentifier.
  for (const auto& dir : {default_app_local_data_dir(), default_app_config_dir()}) {
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_TRUE(dir->is_absolute()) << *dir;
    EXPECT_EQ(dir->filename(), settings::kAppIdentifier);
  }
}

TEST(KnownFoldersContract, ExecutableDirIsWhereThisTestLives) {
  auto dir = executable_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error();
  // equivalent compares the folders themselves, not how their paths are spelled.
  EXPECT_TRUE(std::filesystem::equivalent(*dir, QV_TEST_BINARY_DIR));
}

}  // namespace
}  // namespace qv
