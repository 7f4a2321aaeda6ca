#pragma once
// The driver's command line.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace qv::harness {

struct Options {
  // --help or -h: print the usage and do nothing else; the other members are then unset.
  bool help = false;
  std::string api_base_url;
  std::filesystem::path ca_file;
  std::filesystem::path data_dir;
  std::filesystem::path resource_dir;
  std::optional<std::filesystem::path> engine_fallback_dir;
};

// `args` in UTF-8, the program's path first. The error names what is wrong with them.
Expected<Options, std::string> parse_options(const std::vector<std::string>& args);

}  // namespace qv::harness
