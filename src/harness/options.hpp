#pragma once
// The driver's command line.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace qv::harness {

struct Options {
  std::string api_base_url;
  std::filesystem::path ca_file;
  std::filesystem::path data_dir;
  std::filesystem::path resource_dir;
  std::optional<std::filesystem::path> engine_fallback_dir;
};

inline constexpr const char* kUsage =
    "usage: qv-harness --api-base-url URL --ca-file PEM --data-dir DIR --resource-dir DIR "
    "[--engine-fallback-dir DIR]";

// `args` in UTF-8, the program's path first. The error names what is wrong with them.
Expected<Options, std::string> parse_options(const std::vector<std::string>& args);

}  // namespace qv::harness
