#pragma once
// The driver's command line.
#include <filesystem>
#include <optional>
#include <string>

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

// The error names what is wrong with the arguments.
Expected<Options, std::string> parse_options(int argc, const char* const* argv);

}  // namespace qv::harness
