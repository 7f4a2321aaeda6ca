// qv-page-sizes: the page files compiled into the program, one line each:
// "<key> <stored brotli bytes> <decoded bytes>" (for scripts/measure).
#include <cstdio>
#include <string>

#include "shell/assets.hpp"

int main() {
  for (const auto& file : qv::shell::embedded_assets().files) {
    const auto decoded = qv::shell::decode_brotli(file.brotli);
    if (!decoded) {
      std::fprintf(stderr, "%.*s: corrupt brotli stream\n", static_cast<int>(file.key.size()), file.key.data());
      return 1;
    }
    std::printf("%.*s %zu %zu\n", static_cast<int>(file.key.size()), file.key.data(), file.brotli.size(),
                decoded->size());
  }
  return 0;
}
