#include "shell/permissions.hpp"

#include <algorithm>

namespace qv::shell {
namespace {

struct Family {
  std::string_view prefix;
  std::vector<std::string_view> commands;
};

// One grant of the default sets of the core facilities, the link opener and the deep-link
// facility to the window "main".
const std::vector<Family>& allowed_families() {
  static const std::vector<Family> families{
      {"plugin:app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"plugin:deep-link", {"get_current"}},
      {"plugin:event", {"emit", "emit_to", "listen", "unlisten"}},
      {"plugin:image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"plugin:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"plugin:opener", {"open_url", "reveal_item_in_dir"}},
      {"plugin:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"plugin:resources", {"close"}},
      {"plugin:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"plugin:webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"plugin:window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
  };
  return families;
}

}  // namespace

const PermissionSet& PermissionSet::builtin() {
  static const PermissionSet set = [] {
    // Keys live as long as the process: the set is built once.
    static std::vector<std::string> keys;
    for (const auto& family : allowed_families())
      for (auto command : family.commands) keys.push_back(std::string(family.prefix) + "|" + std::string(command));
    std::sort(keys.begin(), keys.end());
    std::vector<PermissionRule> rules;
    for (const auto& key : keys) rules.push_back({key, "main"});
    return PermissionSet(std::move(rules), {"mailto:*", "tel:*", "http://*", "https://*"});
  }();
  return set;
}

bool PermissionSet::allows(std::string_view key, std::string_view window_label, bool local_page) const {
  if (!local_page) return false;
  auto it = std::lower_bound(rules_.begin(), rules_.end(), key,
                             [](const PermissionRule& r, std::string_view k) { return r.key < k; });
  return it != rules_.end() && it->key == key && glob_match(it->window_pattern, window_label);
}

bool PermissionSet::opener_allows(std::string_view url) const {
  return std::any_of(opener_urls_.begin(), opener_urls_.end(),
                     [&](std::string_view pattern) { return glob_match(pattern, url); });
}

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

