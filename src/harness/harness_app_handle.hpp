#pragma once
// The driver's shell: folders from the command line and a link opener
// that prints {"open_url": …} instead of opening anything.
#include <filesystem>
#include <memory>
#include <optional>

#include "harness/output.hpp"
#include "core/app_handle.hpp"

namespace qv::harness {

class HarnessAppHandle final : public AppHandle {
 public:
  HarnessAppHandle(std::filesystem::path data_dir, std::filesystem::path resource_dir,
                   std::optional<std::filesystem::path> engine_fallback_dir, Output& output);

  Expected<std::filesystem::path, std::string> app_local_data_dir() const override;
  Expected<std::filesystem::path, std::string> resource_dir() const override;
  std::filesystem::path engine_fallback_dir() const override;
  Expected<void, std::string> open_url(const std::string& url) override;

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path resource_dir_;
  std::optional<std::filesystem::path> engine_fallback_dir_;
  Output& output_;
};

}  // namespace qv::harness
