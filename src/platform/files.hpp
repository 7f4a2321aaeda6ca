#pragma once
// Whole-file access and folder creation. Errors are the operating system's text alone.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

// Creates the folder and every missing parent; an existing folder is fine.
Expected<void, std::string> create_dir_all(const std::filesystem::path& dir);

// Creates the file or truncates it and writes all of `bytes`; no temporary file. A new
// file is readable and writable by the current user only.
Expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view bytes);

Expected<std::string, std::string> read_file(const std::filesystem::path& file);

Expected<void, std::string> remove_file(const std::filesystem::path& file);

// True when the file information of `path` can be read (a file, a folder, anything).
bool path_exists(const std::filesystem::path& path);

}  // namespace qv
