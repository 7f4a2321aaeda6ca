/*
 * Points the three XDG folder variables at folders inside a fresh temporary directory while the
 * sandbox lives, saving each earlier value and restoring or unsetting it on destruction. Each
 * sandbox gets an identifier built from the process id and a counter.
 */
#include "platform/testing/user_sandbox.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/temp_dir.hpp"

namespace qv::testing {

namespace {

int& counter() {
  static int n = 0;
  return n;
}

const char* const kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

}  // namespace

struct UserSandbox::Saved {
  TempDir dir;
  // One slot per entry of kVariables, in the same order; nullopt means the variable was unset.
  std::optional<std::string> old[3];
};

UserSandbox::UserSandbox()
    : identifier_("org.example.qv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)),
      saved_(std::make_unique<Saved>()) {
  const auto& root = saved_->dir.path();
  ::chmod(root.c_str(), 0700);  // the runtime folder must be private to be used
  const std::filesystem::path folders[] = {root / "config", root / "data", root};
  for (int i = 0; i < 3; ++i) {
    if (const char* old = std::getenv(kVariables[i])) saved_->old[i] = old;
    std::filesystem::create_directories(folders[i]);
    ::setenv(kVariables[i], folders[i].c_str(), 1);
  }
  local_data_ = folders[1];
}

UserSandbox::~UserSandbox() {
  for (int i = 0; i < 3; ++i) {
    if (saved_->old[i]) {
      ::setenv(kVariables[i], saved_->old[i]->c_str(), 1);
    } else {
      ::unsetenv(kVariables[i]);
    }
  }
}

}  // namespace qv::testing
