/*
 * Serves AppHandle's calls for tests. The two folder getters return the paths given at
 * construction unless fail_data_dir or fail_resource_dir has set a text, which is then returned as
 * the error. open_url opens nothing: it records each URL under a mutex, and opened_urls reports
 * them.
 */
#pragma once
// An application handle for tests: folders under a temporary root, URLs handed to the
// link opener recorded instead of opened.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "temp_dir.hpp"

namespace qv::testing {

class FakeAppHandle : public AppHandle {
 public:
  FakeAppHandle(std::filesystem::path data_dir, std::filesystem::path resource_dir)
      : data_dir_(std::move(data_dir)), resource_dir_(std::move(resource_dir)) {}

  Expected<std::filesystem::path, std::string> app_local_data_dir() const override {
    // An empty text means no failure, so fail_data_dir("") brings back the folder.
    if (data_dir_error_.empty()) return data_dir_;
    return unexpected(data_dir_error_);
  }
  Expected<std::filesystem::path, std::string> resource_dir() const override {
    if (resource_dir_error_.empty()) return resource_dir_;
    return unexpected(resource_dir_error_);
  }
  Expected<void, std::string> open_url(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return {};
  }
  std::vector<std::string> opened_urls() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  void fail_data_dir(std::string error) { data_dir_error_ = std::move(error); }
  void fail_resource_dir(std::string error) { resource_dir_error_ = std::move(error); }

 private:
  std::filesystem::path data_dir_, resource_dir_;
  std::string data_dir_error_, resource_dir_error_;
  mutable std::mutex mutex_;
  // Keeps every URL in call order, repeats included; opened_urls returns a copy taken under the
  // lock.
  std::vector<std::string> opened_;
};

}  // namespace qv::testing
