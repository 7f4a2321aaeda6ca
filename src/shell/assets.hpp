#pragma once
// The page files compiled into the program (brotli-compressed, looked up by exact key)
// and the script hashes that the content security policy admits.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

struct EmbeddedFile {
  std::string_view key;  // absolute path, "/index.html"
  std::span<const unsigned char> brotli;
};

// One build's page: its files sorted by key, and per page the hash sources of its
// inline scripts ("'sha256-…'").
struct PageFiles {
  std::vector<EmbeddedFile> files;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes;
};

struct AssetRecord {
  PageFiles page;
  std::vector<std::string> global_hashes;  // the shell's own injected scripts

  const EmbeddedFile* find(std::string_view key) const;
};

// The page built into dist/ (generated at build time).
const PageFiles& embedded_assets();

// The whole brotli stream decoded, or nothing when it is corrupt.
std::optional<std::string> decode_brotli(std::span<const unsigned char> data);

// Content type by the key's extension.
std::string content_type_for(std::string_view key);

}  // namespace qv::shell
