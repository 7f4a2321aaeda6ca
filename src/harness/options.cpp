#include "harness/options.hpp"

#include <string_view>

namespace qv::harness {

Expected<Options, std::string> parse_options(int argc, const char* const* argv) {
  Options options;
  std::optional<std::string> base_url, ca_file, data_dir, resource_dir;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return unexpected("missing value after " + std::string(name));
    std::string value = argv[i + 1];
    if (name == "--api-base-url") base_url = std::move(value);
    else if (name == "--ca-file") ca_file = std::move(value);
    else if (name == "--data-dir") data_dir = std::move(value);
    else if (name == "--resource-dir") resource_dir = std::move(value);
    else if (name == "--engine-fallback-dir") options.engine_fallback_dir = std::move(value);
    else return unexpected("unknown option " + std::string(name));
  }
  if (!base_url) return unexpected(std::string("missing --api-base-url"));
  if (!ca_file) return unexpected(std::string("missing --ca-file"));
  if (!data_dir) return unexpected(std::string("missing --data-dir"));
  if (!resource_dir) return unexpected(std::string("missing --resource-dir"));
  options.api_base_url = std::move(*base_url);
  options.ca_file = std::move(*ca_file);
  options.data_dir = std::move(*data_dir);
  options.resource_dir = std::move(*resource_dir);
  return options;
}

}  // namespace qv::harness
