#pragma once
// The driver's help: its options, its line format and the commands it takes.
#include <string>
#include <string_view>
#include <vector>

namespace qv::harness {

// The one-line synopsis, shown after a command-line error.
inline constexpr std::string_view kSynopsis =
    "usage: qv-harness --api-base-url URL --ca-file PEM --data-dir DIR --resource-dir DIR "
    "[--engine-fallback-dir DIR]\n"
    "       qv-harness --help";

struct ArgumentUsage {
  std::string_view key;
  std::string_view kind;  // "text", "text or null", "integer"
};

struct CommandUsage {
  std::string_view name;
  std::vector<ArgumentUsage> args;  // in the order the command reads them
};

// The page's fifteen commands with their argument keys.
const std::vector<CommandUsage>& command_usages();

// What --help prints.
std::string usage_text();

}  // namespace qv::harness
