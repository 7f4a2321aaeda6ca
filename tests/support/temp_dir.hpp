/*
 * Makes a fresh, empty folder under the system's temporary folder and removes it with all its
 * contents on destruction, ignoring any error from that removal.
 */
#pragma once
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qv::testing {

// A fresh, empty folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir() {
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      // Each name joins the process id, a counter shared by the process and the attempt number, as
      // in qv-test-4242-0-0; when create_directories returns false because that folder already
      // exists, i goes up and the next name is tried.
      path_ = base / ("qv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++) + "-" + std::to_string(i));
      if (std::filesystem::create_directories(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

}  // namespace qv::testing
