#pragma once
// Where the engine start puts the configuration and looks for the engine.
#include <filesystem>
#include <optional>
#include <string>

namespace qv {

#ifdef _WIN32
inline constexpr const char* kEngineFileName = "sing-box.exe";
#else
inline constexpr const char* kEngineFileName = "sing-box";
#endif
inline constexpr const char* kEngineFolderName = "binaries";
inline constexpr const char* kRuntimeFolderName = "runtime";
inline constexpr const char* kConfigFileName = "sb-config.json";

// "<engine file> not found — run scripts/fetch-sidecars first"
std::string engine_not_found_text();

// The engine in "binaries" of the resource folder, else in "binaries" of the fallback
// folder: the first whose file information can be read.
std::optional<std::filesystem::path> find_engine_executable(const std::filesystem::path& resource_dir,
                                                            const std::filesystem::path& fallback_dir);

}  // namespace qv
