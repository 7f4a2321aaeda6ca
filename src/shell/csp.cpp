/*
 * Splits a policy at semicolons into trimmed directives and appends the hash sources to every
 * script-src. When there is none, it adds a script-src seeded from default-src. It then joins the
 * directives again with "; ".
 */
#include "shell/csp.hpp"

namespace qv::shell {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view directive_name(std::string_view directive) {
  // The name ends at the first space; a directive with no space is all name.
  return directive.substr(0, directive.find(' '));
}

}  // namespace

std::string extend_csp(std::string_view policy, const std::vector<std::string>& hashes) {
  std::vector<std::string> directives;
  size_t start = 0;
  // Using "<=" lets a trailing empty part be looked at. Empty parts, as from ";;" or a final ";",
  // are dropped.
  while (start <= policy.size()) {
    size_t semi = policy.find(';', start);
    auto part = trim(policy.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (!part.empty()) directives.emplace_back(part);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  std::string added;
  for (const auto& hash : hashes) added += " " + hash;

  bool extended = false;
  for (auto& d : directives) {
    if (directive_name(d) == "script-src") {
      d += added;
      extended = true;
    }
  }
  // Example: "default-src 'self'" with one hash H gives "default-src 'self'; script-src 'self' H".
  // With two default-src directives, the last one's sources are used.
  if (!extended && !hashes.empty()) {
    std::string sources;
    for (const auto& d : directives)
      if (directive_name(d) == "default-src") sources = trim(std::string_view(d).substr(directive_name(d).size()));
    directives.push_back("script-src" + (sources.empty() ? std::string() : " " + sources) + added);
  }
  std::string out;
  for (const auto& d : directives) out += (out.empty() ? "" : "; ") + d;
  return out;
}

std::string page_csp(std::string_view policy, const AssetRecord& assets, std::string_view key) {
  std::vector<std::string> hashes = assets.global_hashes;
  if (auto it = assets.page.page_hashes.find(key); it != assets.page.page_hashes.end())
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return extend_csp(policy, hashes);
}

}  // namespace qv::shell
