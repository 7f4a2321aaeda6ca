/*
 * Reads the driver's command line as name-value pairs into Options, skipping the program name. A
 * help name ends parsing with only help set; an unknown name, a name without a value or a missing
 * required option fails with a message.
 */
#include "harness/options.hpp"

#include <array>
#include <string_view>

#include "util/utf8_path.hpp"

namespace qv::harness {
namespace {

// Every option but help takes a value; all but the last are required.
enum Value { kApiBaseUrl, kCaFile, kDataDir, kResourceDir, kEngineFallbackDir, kValueCount };
// In the order of the Value enum, so an enum value indexes its own name.
constexpr std::array<std::string_view, kValueCount> kValueNames{"--api-base-url", "--ca-file", "--data-dir",
                                                                "--resource-dir", "--engine-fallback-dir"};

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

std::optional<Value> value_option(std::string_view name) {
  for (int i = 0; i < kValueCount; ++i)
    if (kValueNames[i] == name) return static_cast<Value>(i);
  return std::nullopt;
}

}  // namespace

Expected<Options, std::string> parse_options(const std::vector<std::string>& args) {
  std::array<std::optional<std::string>, kValueCount> values;
  // Steps two at a time, so a value is never read as a name: "--ca-file --help" takes "--help" as
  // the CA file path, and help is seen only where a name is expected.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string& name = args[i];
    if (is_help(name)) {
      Options help;
      help.help = true;
      return help;
    }
    const auto option = value_option(name);
    if (!option) return unexpected("unknown option " + name);
    if (i + 1 >= args.size()) return unexpected("missing value after " + name);
    // A repeated option keeps its last value.
    values[*option] = args[i + 1];
  }
  // Stops before kEngineFallbackDir, the one option that may be left out.
  for (int i = 0; i < kEngineFallbackDir; ++i)
    if (!values[i]) return unexpected("missing " + std::string(kValueNames[i]));

  Options options;
  options.api_base_url = *values[kApiBaseUrl];
  options.ca_file = path_from_utf8(*values[kCaFile]);
  options.data_dir = path_from_utf8(*values[kDataDir]);
  options.resource_dir = path_from_utf8(*values[kResourceDir]);
  if (values[kEngineFallbackDir]) options.engine_fallback_dir = path_from_utf8(*values[kEngineFallbackDir]);
  return options;
}

}  // namespace qv::harness
