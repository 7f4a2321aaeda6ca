/*
 * Keeps the signed-in session across restarts by writing the cookie jar's lines, protected with
 * the platform's data protection, to one file in the app data folder and reading them back. Every
 * file step goes through session_file_path, so a folder failure means no session on read, an error
 * on write, and nothing done on delete.
 */
#include "api_client/session.hpp"

#include "api_client/cookie_file.hpp"
#include "api_client/cookie_jar.hpp"
#include "platform/data_protection.hpp"
#include "platform/files.hpp"

namespace qv {

inline constexpr const char* kSessionFileName = "session.bin";

bool has_session(const ApiClient& api) { return api.cookie_jar->has_any(); }

void clear_session(const ApiClient& api, const AppDataFolder& folder) {
  // The jar is emptied first, so the session ends in memory even when the file cannot be deleted.
  api.cookie_jar->clear();
  delete_session_file(folder);
}

void save_session(const ApiClient& api, const AppDataFolder& folder) {
  // The lock spans the write, so two saves cannot interleave.
  api.cookie_jar->with_store([&](const CookieStore& store) {
    (void)write_session_file(folder, save_cookie_lines(store, cookie_clock_now()));
  });
}

Expected<std::filesystem::path, std::string> session_file_path(const AppDataFolder& folder) {
  if (!folder) return unexpected(folder.error());
  // Never through a link at the folder: the file is written and deleted by its fixed name.
  if (auto made = create_own_dir(*folder); !made) return unexpected(std::move(made).error());
  return *folder / kSessionFileName;
}

std::optional<std::string> read_session_file(const AppDataFolder& folder) {
  auto path = session_file_path(folder);
  if (!path) return std::nullopt;
  auto blob = read_file(*path);
  // An empty file counts as no session, as does data that cannot be unprotected.
  if (!blob || blob->empty()) return std::nullopt;
  auto plain = unprotect_bytes(*blob);
  if (!plain) return std::nullopt;
  return std::move(*plain);
}

Expected<void, std::string> write_session_file(const AppDataFolder& folder, std::string_view plain) {
  auto path = session_file_path(folder);
  if (!path) return unexpected(std::move(path).error());
  auto blob = protect_bytes(plain);
  if (!blob) return unexpected(std::move(blob).error());
  return write_file(*path, *blob);
}

void delete_session_file(const AppDataFolder& folder) {
  auto path = session_file_path(folder);
  if (!path) return;
  (void)remove_file(*path);
}

}  // namespace qv
