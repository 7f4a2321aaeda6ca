#pragma once
// Keeps one test's per-user state apart from the real user's and from other tests: a
// single-instance identifier of its own and temporary per-user folders for its lifetime.
// POSIX: configuration, data and runtime folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME,
// $XDG_RUNTIME_DIR). Windows: the known folders LocalAppData and RoamingAppData; the
// identifier and the folders' names hold non-ASCII letters.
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
  // The per-user local data folder the back end now sees, before the application's
  // identifier is joined to it.
  const std::filesystem::path& local_data() const { return local_data_; }

 private:
  struct Saved;
  std::string identifier_;
  std::filesystem::path local_data_;
  std::unique_ptr<Saved> saved_;
};

}  // namespace qv::testing
