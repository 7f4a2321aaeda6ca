#pragma once
// Keeps one test's per-user state apart from the real user's and from other tests: a
// single-instance identifier of its own and, on POSIX, temporary configuration, data and
// runtime folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_RUNTIME_DIR) for its lifetime.
#include <filesystem>
#include <memory>
#include <string>

namespace qv::testing {

class UserSandbox {
 public:
  UserSandbox();
  ~UserSandbox();
  UserSandbox(const UserSandbox&) = delete;
  UserSandbox& operator=(const UserSandbox&) = delete;

  const std::string& identifier() const { return identifier_; }

 private:
  struct Saved;
  std::string identifier_;
  std::unique_ptr<Saved> saved_;
};

}  // namespace qv::testing
