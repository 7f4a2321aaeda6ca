/*
 * Decides whether the page may call a built-in command or open a link. A shared set is built once,
 * with one rule per built-in command that allows window "main", plus glob patterns for the link
 * opener. A command key is found by binary search, and the window label is then matched against
 * that rule's pattern.
 */
#include "shell/permissions.hpp"

#include <algorithm>

#include "shell/builtin_commands.hpp"

namespace qv::shell {

const PermissionSet& PermissionSet::builtin() {
  // Built by a lambda on the first call as a function-local static, so later calls return the same
  // set.
  static const PermissionSet set = [] {
    std::vector<PermissionRule> rules;
    for (const auto& command : builtin_commands()) rules.push_back({command.key, "main"});
    return PermissionSet(std::move(rules), {"mailto:*", "tel:*", "http://*", "https://*"});
  }();
  return set;
}

bool PermissionSet::allows(std::string_view key, std::string_view window_label, bool local_page) const {
  // Remote pages are refused before any lookup, whatever the rules say.
  if (!local_page) return false;
  // The binary search assumes rules_ is sorted by key. With duplicate keys, only the first rule's
  // pattern is checked.
  auto it = std::lower_bound(rules_.begin(), rules_.end(), key,
                             [](const PermissionRule& r, std::string_view k) { return r.key < k; });
  return it != rules_.end() && it->key == key && glob_match(it->window_pattern, window_label);
}

bool PermissionSet::opener_allows(std::string_view url) const {
  return std::any_of(opener_urls_.begin(), opener_urls_.end(),
                     [&](std::string_view pattern) { return glob_match(pattern, url); });
}

// Example: pattern "a*c" against "abbc". After 'a' matches, '*' records star=1 and mark=1. 'c'
// then fails on both 'b's, so the star absorbs one more character each time. 'c' finally meets 'c'
// and the pattern ends exactly.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point for the last "*".
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: the star swallows one more text character, and matching resumes
      // just past it.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string refusal_text(std::string_view command, std::string_view window_label) {
  return std::string(command) + " not allowed on window \"" + std::string(window_label) +
         "\": the permission set does not grant it";
}

}  // namespace qv::shell

