// The main of the core's tests. The environment is set here, once, before any thread
// exists: the data-protection key goes to a folder of the test's own, and the stand-in
// engine (which inherits the environment) logs its starts and stops to a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "temp_dir.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qv::testing::TempDir home;
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  ::setenv("QV_FAKE_ENGINE_LOG", (home.path() / "engine.log").c_str(), 1);
  ::unsetenv("QV_FAKE_ENGINE_EXIT_CODE");
  ::unsetenv("QV_FAKE_ENGINE_EXIT_AFTER_MS");
  ::unsetenv("QV_FAKE_ENGINE_IGNORE_SIGTERM");
  return RUN_ALL_TESTS();
}
