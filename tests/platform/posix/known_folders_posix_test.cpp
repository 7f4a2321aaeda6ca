// The POSIX known folders: the XDG base directory rules and the user database.
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "build_settings.hpp"

namespace qv {
namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied before anything changes it, and a null value unsets the variable
  // instead of setting it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string because a later setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that was unset before is unset again, so no test leaves a value for the next.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, not copied; every caller here passes a string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// XDG_DATA_HOME counts only when it is an absolute path; unset, empty or relative all fall back to
// HOME plus .local/share, e.g. "relative/xdg" gives /home/someone/.local/share with the identifier
// appended.
TEST(PosixKnownFolders, LocalDataFromXdgOrHome) {
  const std::filesystem::path id = settings::kAppIdentifier;
  const struct {
    const char* xdg;
    const char* home;
    std::filesystem::path expected;
  } cases[] = {
      {"/data/xdg", "/home/someone", std::filesystem::path("/data/xdg") / id},
      {nullptr, "/home/someone", std::filesystem::path("/home/someone/.local/share") / id},
      {"", "/home/someone", std::filesystem::path("/home/someone/.local/share") / id},
      {"relative/xdg", "/home/someone", std::filesystem::path("/home/someone/.local/share") / id},
  };
  for (const auto& c : cases) {
    // A null value cannot be traced as text, so it is shown as "(unset)".
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    // Both guards live for one iteration, so each case starts from the environment the test began
    // with.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto dir = default_app_local_data_dir();
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_EQ(*dir, c.expected);
  }
}

TEST(PosixKnownFolders, WithoutHomeTheUserDatabaseAnswers) {
  const passwd* pw = ::getpwuid(::getuid());
  // Without an absolute home in the user database the expected path cannot be formed, so the test
  // is skipped rather than failed.
  if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') GTEST_SKIP() << "no home in the user database";
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  auto dir = default_app_local_data_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_EQ(*dir, std::filesystem::path(pw->pw_dir) / ".local" / "share" / settings::kAppIdentifier);
}

}  // namespace
}  // namespace qv
