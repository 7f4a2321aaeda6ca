/*
 * Serves the page files compiled into the program. find locates a file by key, decode_brotli
 * expands its compressed bytes into one string, and content_type_for labels it by extension.
 */
#include "shell/assets.hpp"

#include <algorithm>
#include <brotli/decode.h>

namespace qv::shell {

const EmbeddedFile* AssetRecord::find(std::string_view key) const {
  // This is a binary search, so page.files must stay sorted by key. Only an exact match is
  // returned, so "/index" does not find "/index.html".
  auto it = std::lower_bound(page.files.begin(), page.files.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == page.files.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> decode_brotli(std::span<const unsigned char> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const uint8_t* next_in = data.data();
  size_t avail_in = data.size();
  BrotliDecoderResult result;
  // Decoding runs in 16 KiB pieces, keeping what each step wrote, until the decoder stops asking
  // for output room. Input that runs out early leaves NEEDS_MORE_INPUT rather than SUCCESS, which
  // yields nothing.
  do {
    uint8_t chunk[16384];
    uint8_t* next_out = chunk;
    size_t avail_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after the stream's end mean a damaged file, as does an early end.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view key) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // Only a dot after the last slash starts an extension. "/img/logo.PNG" gives ".PNG", and OR-ing
  // 0x20 folds ASCII capitals so it matches ".png". "/v1.2/readme" has its dot before the slash
  // and falls through to application/octet-stream.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto extension = key.substr(dot);
    for (const auto& t : kTypes) {
      if (std::equal(extension.begin(), extension.end(), t.extension.begin(), t.extension.end(),
                     [](char a, char b) { return (a | 0x20) == b; }))
        return std::string(t.type);
    }
  }
  return "application/octet-stream";
}

}  // namespace qv::shell
