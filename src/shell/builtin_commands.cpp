/*
 * Runs the built-in commands a page may call through the bridge. handle_builtin finds the command
 * by key in a sorted table and hands the call to that entry's handler. The event handlers read
 * their arguments with ArgumentReader and act on the shared EventHub. The opener passes through
 * the permission set and the platform opener, and the deep-link handler reports the current link.
 * Each handler answers its call once: with a refusal at the first bad argument or failed step, or
 * with a resolved JSON value.
 */
#include "shell/builtin_commands.hpp"

#include <algorithm>
#include <iterator>

#include "commands/argument_reader.hpp"
#include "commands/command_table.hpp"
#include "platform/url_opener.hpp"
#include "records/conversion_text.hpp"

namespace qv::shell {
namespace {

// The part after "|", as the refusal texts name the command.
std::string_view short_name(std::string_view command) {
  // "plugin:event|listen" becomes "listen", and a key without a bar is kept whole. The result
  // names the command in ArgumentReader's refusal texts.
  auto bar = command.find('|');
  return bar == std::string_view::npos ? command : command.substr(bar + 1);
}

// These expected-value texts go into refusals when an event name or target is present but
// unusable.
constexpr std::string_view kEventNameExpected = "an event name of letters, digits, `-`, `/`, `:` and `_`";
constexpr std::string_view kTargetExpected = "an event target";

// Each refusal goes through the call's own responder, so the page's promise for that id is
// rejected with this text.
void refuse(InvokeCall& call, const std::string& refusal) { call.responder->reject_text(refusal); }

Expected<std::string, std::string> read_event_name(ArgumentReader& args) {
  auto event = args.text("event");
  // A missing or non-text event is already an error from args.text and is passed on unchanged.
  // Only text that fails is_valid_event_name gets the event-name refusal.
  if (event && !is_valid_event_name(*event))
    return unexpected(args.refusal("event", invalid_value_text(Json(*event), kEventNameExpected)));
  return event;
}

Expected<EventTarget, std::string> read_target(ArgumentReader& args) {
  auto value = args.value("target");
  // A missing target fails with the reader's own error. A present value that
  // EventTarget::from_json rejects is refused with that value quoted.
  if (!value) return unexpected(value.error());
  auto target = EventTarget::from_json(**value);
  if (!target) return unexpected(args.refusal("target", invalid_value_text(**value, kTargetExpected)));
  return *target;
}

void event_listen(const BuiltinServices& s, InvokeCall& call) {
  ArgumentReader args(call.args, short_name(call.command));
  // Arguments are read in the order event, target, handler, so a call with several bad ones is
  // refused for the first. On success the page receives the id returned by EventHub::listen,
  // written as JSON.
  auto event = read_event_name(args);
  if (!event) return refuse(call, event.error());
  auto target = read_target(args);
  if (!target) return refuse(call, target.error());
  auto handler = args.u32("handler");
  if (!handler) return refuse(call, handler.error());
  auto id = s.events->listen(std::move(*event), std::move(*target), *handler);
  call.responder->resolve(write_json(Json(id)));
}

void event_unlisten(const BuiltinServices& s, InvokeCall& call) {
  ArgumentReader args(call.args, short_name(call.command));
  // Unlike listen, this does not check the event name against the allowed characters. It only has
  // to be text, next to a u32 eventId.
  auto event = args.text("event");
  if (!event) return refuse(call, event.error());
  auto id = args.u32("eventId");
  if (!id) return refuse(call, id.error());
  s.events->unlisten(*event, *id);
  call.responder->resolve("null");
}

void emit(const BuiltinServices& s, InvokeCall& call, bool to_target) {
  ArgumentReader args(call.args, short_name(call.command));
  // For emit_to, the target is read and checked before the event name; plain emit leaves the
  // target empty. A missing payload is sent as JSON null, and the call resolves to null.
  std::optional<EventTarget> to;
  if (to_target) {
    auto target = read_target(args);
    if (!target) return refuse(call, target.error());
    to = std::move(*target);
  }
  auto event = read_event_name(args);
  if (!event) return refuse(call, event.error());
  const Json* payload = find_member(call.args, "payload");
  s.events->emit(*event, payload ? *payload : Json(nullptr), to);
  call.responder->resolve("null");
}

// Both commands share emit and differ only in whether a target argument is read.
void event_emit(const BuiltinServices& s, InvokeCall& call) { emit(s, call, false); }
void event_emit_to(const BuiltinServices& s, InvokeCall& call) { emit(s, call, true); }

void opener_open_url(const BuiltinServices& s, InvokeCall& call) {
  auto url = ArgumentReader(call.args, short_name(call.command)).text("url");
  if (!url) return refuse(call, url.error());
  // There are three gates in turn: the permission set's opener rule, then url_opener_refusal, then
  // the open itself. Each failure names the url in its refusal text.
  if (!s.permissions->opener_allows(*url)) return refuse(call, "Not allowed to open url " + *url);
  // What the opener drops (a space or quote inside) or the desktop refuses is said, not
  // answered as opened.
  if (auto refusal = url_opener_refusal(*url)) return refuse(call, "Not allowed to open url " + *url + ": " + *refusal);
  if (auto opened = s.open_url(*url); !opened) return refuse(call, "Cannot open url " + *url + ": " + opened.error());
  call.responder->resolve("null");
}

void deep_link_get_current(const BuiltinServices& s, InvokeCall& call) {
  Json links = nullptr;
  // Either the pointer to the link or the link itself may be empty, and in both cases the page
  // gets null. Otherwise it gets the stored link list written as JSON.
  if (s.current_link && *s.current_link) links = **s.current_link;
  call.responder->resolve(write_json(links));
}

// Every built-in command that the page may call: one grant of the default sets of the
// core facilities, the link opener and the deep-link facility to the window "main".
// Sorted by key.
constexpr BuiltinCommand kBuiltinCommands[] = {
    {"plugin:app|bundle_type", nullptr},
    {"plugin:app|identifier", nullptr},
    {"plugin:app|name", nullptr},
    {"plugin:app|register_listener", nullptr},
    {"plugin:app|remove_listener", nullptr},
    {"plugin:app|shell_version", nullptr},
    {"plugin:app|supports_multiple_windows", nullptr},
    {"plugin:app|version", nullptr},
    {"plugin:deep-link|get_current", deep_link_get_current},
    {"plugin:event|emit", event_emit},
    {"plugin:event|emit_to", event_emit_to},
    {"plugin:event|listen", event_listen},
    {"plugin:event|unlisten", event_unlisten},
    {"plugin:image|from_bytes", nullptr},
    {"plugin:image|from_path", nullptr},
    {"plugin:image|new", nullptr},
    {"plugin:image|rgba", nullptr},
    {"plugin:image|size", nullptr},
    {"plugin:menu|append", nullptr},
    {"plugin:menu|create_default", nullptr},
    {"plugin:menu|get", nullptr},
    {"plugin:menu|insert", nullptr},
    {"plugin:menu|is_checked", nullptr},
    {"plugin:menu|is_enabled", nullptr},
    {"plugin:menu|items", nullptr},
    {"plugin:menu|new", nullptr},
    {"plugin:menu|popup", nullptr},
    {"plugin:menu|prepend", nullptr},
    {"plugin:menu|remove", nullptr},
    {"plugin:menu|remove_at", nullptr},
    {"plugin:menu|set_accelerator", nullptr},
    {"plugin:menu|set_as_app_menu", nullptr},
    {"plugin:menu|set_as_help_menu_for_nsapp", nullptr},
    {"plugin:menu|set_as_window_menu", nullptr},
    {"plugin:menu|set_as_windows_menu_for_nsapp", nullptr},
    {"plugin:menu|set_checked", nullptr},
    {"plugin:menu|set_enabled", nullptr},
    {"plugin:menu|set_icon", nullptr},
    {"plugin:menu|set_text", nullptr},
    {"plugin:menu|text", nullptr},
    {"plugin:opener|open_url", opener_open_url},
    {"plugin:opener|reveal_item_in_dir", nullptr},
    {"plugin:path|basename", nullptr},
    {"plugin:path|dirname", nullptr},
    {"plugin:path|extname", nullptr},
    {"plugin:path|is_absolute", nullptr},
    {"plugin:path|join", nullptr},
    {"plugin:path|normalize", nullptr},
    {"plugin:path|resolve", nullptr},
    {"plugin:path|resolve_directory", nullptr},
    {"plugin:resources|close", nullptr},
    {"plugin:tray|get_by_id", nullptr},
    {"plugin:tray|new", nullptr},
    {"plugin:tray|remove_by_id", nullptr},
    {"plugin:tray|set_icon", nullptr},
    {"plugin:tray|set_icon_as_template", nullptr},
    {"plugin:tray|set_icon_with_as_template", nullptr},
    {"plugin:tray|set_menu", nullptr},
    {"plugin:tray|set_show_menu_on_left_click", nullptr},
    {"plugin:tray|set_temp_dir_path", nullptr},
    {"plugin:tray|set_title", nullptr},
    {"plugin:tray|set_tooltip", nullptr},
    {"plugin:tray|set_visible", nullptr},
    {"plugin:webview|get_all_webviews", nullptr},
    {"plugin:webview|internal_toggle_devtools", nullptr},
    {"plugin:webview|webview_position", nullptr},
    {"plugin:webview|webview_size", nullptr},
    {"plugin:window|activity_name", nullptr},
    {"plugin:window|available_monitors", nullptr},
    {"plugin:window|current_monitor", nullptr},
    {"plugin:window|cursor_position", nullptr},
    {"plugin:window|get_all_windows", nullptr},
    {"plugin:window|inner_position", nullptr},
    {"plugin:window|inner_size", nullptr},
    {"plugin:window|internal_toggle_maximize", nullptr},
    {"plugin:window|is_always_on_top", nullptr},
    {"plugin:window|is_closable", nullptr},
    {"plugin:window|is_decorated", nullptr},
    {"plugin:window|is_enabled", nullptr},
    {"plugin:window|is_focused", nullptr},
    {"plugin:window|is_fullscreen", nullptr},
    {"plugin:window|is_maximizable", nullptr},
    {"plugin:window|is_maximized", nullptr},
    {"plugin:window|is_minimizable", nullptr},
    {"plugin:window|is_minimized", nullptr},
    {"plugin:window|is_resizable", nullptr},
    {"plugin:window|is_visible", nullptr},
    {"plugin:window|monitor_from_point", nullptr},
    {"plugin:window|outer_position", nullptr},
    {"plugin:window|outer_size", nullptr},
    {"plugin:window|primary_monitor", nullptr},
    {"plugin:window|scale_factor", nullptr},
    {"plugin:window|scene_identifier", nullptr},
    {"plugin:window|theme", nullptr},
    {"plugin:window|title", nullptr},
};
// lower_bound in find_builtin_command works only on a sorted table. An entry added out of order
// fails the build here instead of making lookups silently miss.
static_assert(std::is_sorted(std::begin(kBuiltinCommands), std::end(kBuiltinCommands),
                             [](const BuiltinCommand& a, const BuiltinCommand& b) { return a.key < b.key; }));

}  // namespace

// Returns the whole table, including the entries that have no handler.
std::span<const BuiltinCommand> builtin_commands() { return kBuiltinCommands; }

const BuiltinCommand* find_builtin_command(std::string_view key) {
  // Exact-key binary search: "plugin:event|listen" finds its entry, while "plugin:event" or
  // "listen" alone give null.
  auto it = std::lower_bound(std::begin(kBuiltinCommands), std::end(kBuiltinCommands), key,
                             [](const BuiltinCommand& c, std::string_view k) { return c.key < k; });
  return it != std::end(kBuiltinCommands) && it->key == key ? &*it : nullptr;
}

void handle_builtin(const BuiltinServices& services, InvokeCall& call) {
  const BuiltinCommand* command = find_builtin_command(call.command);
  // An entry with a null handler is in the table yet is answered exactly like an unknown key, with
  // command_not_found_text. Otherwise the handler itself answers the call.
  if (command == nullptr || command->handler == nullptr) {
    call.responder->reject_text(command_not_found_text(call.command));
    return;
  }
  command->handler(services, call);
}

}  // namespace qv::shell
