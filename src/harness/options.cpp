#include "harness/options.hpp"

#include <string_view>

#include "util/utf8_path.hpp"

namespace qv::harness {

Expected<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options options;
  std::optional<std::string> base_url, ca_file, data_dir, resource_dir;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string_view name = args[i];
    if (i + 1 >= args.size()) return unexpected("missing value after " + std::string(name));
    const std::string& value = args[i + 1];
    if (name == "--api-base-url") base_url = value;
    else if (name == "--ca-file") ca_file = value;
    else if (name == "--data-dir") data_dir = value;
    else if (name == "--resource-dir") resource_dir = value;
    else if (name == "--engine-fallback-dir") options.engine_fallback_dir = path_from_utf8(value);
    else return unexpected("unknown option " + std::string(name));
  }
  if (!base_url) return unexpected(std::string("missing --api-base-url"));
  if (!ca_file) return unexpected(std::string("missing --ca-file"));
  if (!data_dir) return unexpected(std::string("missing --data-dir"));
  if (!resource_dir) return unexpected(std::string("missing --resource-dir"));
  options.api_base_url = std::move(*base_url);
  options.ca_file = path_from_utf8(*ca_file);
  options.data_dir = path_from_utf8(*data_dir);
  options.resource_dir = path_from_utf8(*resource_dir);
  return options;
}

}  // namespace qv::harness
