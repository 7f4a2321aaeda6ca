#pragma once
// The signed-in session: the cookie jar, kept protected in "session.bin" across restarts.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "api_client/api_client.hpp"
#include "util/expected.hpp"

namespace qv {

bool has_session(const ApiClient& api);
void clear_session(const ApiClient& api, const AppDataFolder& folder);
void save_session(const ApiClient& api, const AppDataFolder& folder);

// The path of "session.bin" in the folder. Creates the folder and its missing parents
// first, so every use of the path (read, write, delete) leaves the folder in place.
Expected<std::filesystem::path, std::string> session_file_path(const AppDataFolder& folder);
std::optional<std::string> read_session_file(const AppDataFolder& folder);
Expected<void, std::string> write_session_file(const AppDataFolder& folder, std::string_view plain);
void delete_session_file(const AppDataFolder& folder);

}  // namespace qv
