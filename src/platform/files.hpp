#pragma once
// Whole-file access and folder creation. Errors are the operating system's text alone.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

// The most read_file takes: every file the program reads (the session, the engine
// configuration) is far smaller, so a larger one is damaged and refused unread.
inline constexpr std::size_t kMaxReadFileBytes = 16u << 20;

// Creates the folder and every missing parent; an existing folder is fine.
Expected<void, std::string> create_dir_all(const std::filesystem::path& dir);

// A folder of the program's own (the data folder, "runtime" in it), whose files are written
// and deleted by fixed names: creates it and any missing parent, never following a link at
// the folder itself. POSIX: a symbolic link there is removed, only the link and nothing it
// points at, and a real folder made in its place. Windows: any reparse point there (a
// junction, a folder link) is refused with the system's text for a stopped-on-link error.
// Anything else that is not a folder there is an error. A new folder is the current
// user's only (POSIX: mode 0700). Links among the parents are the user's own and are
// followed.
Expected<void, std::string> create_own_dir(const std::filesystem::path& dir);

// True when `dir` is a real folder: not a link (nor, on Windows, any reparse point).
bool is_own_dir(const std::filesystem::path& dir);

// Creates the file or truncates it and writes all of `bytes`, in place; no temporary
// file. A new file is readable and writable by the current user only (POSIX: mode 0600;
// Windows: it takes the permissions of its folder, the user's own under LocalAppData). The
// write never goes through a link: a link (a reparse point on Windows) or anything else but
// a regular file of its own in the file's place is removed and a new regular file written;
// a folder there is an error.
Expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view bytes);

// Reads a regular file of at most `max_bytes`; a link, a pipe, a device or a folder in
// its place, or a larger file, is an error, found out before anything is read.
Expected<std::string, std::string> read_file(const std::filesystem::path& file,
                                             std::size_t max_bytes = kMaxReadFileBytes);

Expected<void, std::string> remove_file(const std::filesystem::path& file);

// True when the file information of `path` can be read (a file, a folder, anything).
bool path_exists(const std::filesystem::path& path);

}  // namespace qv
