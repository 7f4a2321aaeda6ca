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
void clear_session(const ApiClient& api, const AppHandle& app);
void save_session(const ApiClient& api, const AppHandle& app);

Expected<std::filesystem::path, std::string> session_file_path(const AppHandle& app);
std::optional<std::string> read_session_file(const AppHandle& app);
Expected<void, std::string> write_session_file(const AppHandle& app, std::string_view plain);
void delete_session_file(const AppHandle& app);

}  // namespace qv
