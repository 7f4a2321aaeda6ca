#pragma once
// The per-user folders the application shell hands out through its path facility.
#include <filesystem>
#include <string>

#include "util/expected.hpp"

namespace qv {

// The per-user local application-data folder joined with the application identifier
// (Windows: the known folder FOLDERID_LocalAppData; Linux: $XDG_DATA_HOME, else
// ~/.local/share). The folder is not created. When Windows cannot give the known folder,
// the error is "unknown path".
Expected<std::filesystem::path, std::string> default_app_local_data_dir();

// The per-user configuration folder joined with the application identifier (Windows:
// FOLDERID_RoamingAppData; Linux: $XDG_CONFIG_HOME, else ~/.config). The folder is not
// created.
Expected<std::filesystem::path, std::string> default_app_config_dir();

// The folder that holds the running program.
Expected<std::filesystem::path, std::string> executable_dir();

}  // namespace qv
