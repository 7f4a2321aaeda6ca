/*
 * Answers one path from the embedded assets with the Brotli-decoded body, its content type and,
 * for .html paths, the page's CSP. A missing entry or a failed decode gives a plain-text 404.
 */
#include "shell/page_server.hpp"

#include "shell/csp.hpp"

namespace qv::shell {

ServedFile serve_path(const AssetRecord& assets, const std::string& policy, std::string_view path) {
  ServedFile file;
  const EmbeddedFile* entry = assets.find(path);
  std::optional<std::string> body;
  if (entry) body = decode_brotli(entry->brotli);
  if (!body) {
    file.status = 404;
    file.content_type = "text/plain; charset=utf-8";
    return file;
  }
  file.body = std::move(*body);
  file.content_type = content_type_for(path);
  if (path.ends_with(".html")) file.csp = page_csp(policy, assets, path);
  return file;
}

}  // namespace qv::shell
