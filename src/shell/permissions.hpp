#pragma once
// The set of the shell's built-in commands that the page may call: the keys of the
// built-in command table, each from the local page in the window "main" only, and the
// link opener's scope.
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

struct PermissionRule {
  std::string_view key;             // "plugin:window|inner_size"
  std::string_view window_pattern;  // "main"
};

class PermissionSet {
 public:
  // The compiled-in set, sorted by key.
  static const PermissionSet& builtin();

  static bool is_builtin_command(std::string_view command) { return command.starts_with("plugin:"); }

  const std::vector<PermissionRule>& rules() const { return rules_; }
  // Whether a built-in command may be called from this window; remote pages never.
  bool allows(std::string_view key, std::string_view window_label, bool local_page) const;
  // The link opener's scope: URLs of the schemes mailto, tel, http and https.
  bool opener_allows(std::string_view url) const;

 private:
  explicit PermissionSet(std::vector<PermissionRule> rules, std::vector<std::string_view> opener_urls)
      : rules_(std::move(rules)), opener_urls_(std::move(opener_urls)) {}
  std::vector<PermissionRule> rules_;
  std::vector<std::string_view> opener_urls_;
};

// "*" matches any run of characters (also none), every other character itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The text a refused call is rejected with.
std::string refusal_text(std::string_view command, std::string_view window_label);

}  // namespace qv::shell
