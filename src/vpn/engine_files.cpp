/*
 * Builds the message shown when the engine is missing, and looks for the engine binary in the
 * resource folder first, then in the fallback folder.
 */
#include "vpn/engine_files.hpp"

#include "platform/files.hpp"

namespace qv {

std::string engine_not_found_text() {
  return std::string(kEngineFileName) + " not found \xE2\x80\x94 run scripts/fetch-sidecars first";
}

std::optional<std::filesystem::path> find_engine_executable(const std::filesystem::path& resource_dir,
                                                            const std::filesystem::path& fallback_dir) {
  // The first candidate for which path_exists holds is returned; when neither exists the result is
  // empty.
  for (const auto* dir : {&resource_dir, &fallback_dir}) {
    auto candidate = *dir / kEngineFolderName / kEngineFileName;
    if (path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace qv
