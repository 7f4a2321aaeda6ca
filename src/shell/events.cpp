/*
 * Keeps the page's listeners in a list guarded by a mutex. An emitted event becomes one callback
 * script per matching listener, and those scripts run through the page's evaluate function after
 * the lock is released. Until set_page gives a function, emit does nothing. Listener ids count up
 * from 1.
 */
#include "shell/events.hpp"

#include <algorithm>
#include <iterator>

namespace qv::shell {

std::optional<EventTarget> EventTarget::from_json(const Json& value) {
  struct Name {
    std::string_view text;
    Kind kind;
    bool labelled;
  };
  // Only the labelled kinds need a "label". An unknown kind, or a labelled kind without a string
  // label, rejects the whole target.
  static constexpr Name kNames[] = {
      {"Any", Kind::Any, false},       {"App", Kind::App, false},         {"AnyLabel", Kind::AnyLabel, true},
      {"Window", Kind::Window, true},  {"Webview", Kind::Webview, true},  {"WebviewWindow", Kind::WebviewWindow, true},
  };
  const Json* kind = find_member(value, "kind");
  if (kind == nullptr || !kind->is_string()) return std::nullopt;
  const auto name = std::find_if(std::begin(kNames), std::end(kNames),
                                 [&](const Name& n) { return n.text == kind->get_ref<const std::string&>(); });
  if (name == std::end(kNames)) return std::nullopt;
  EventTarget target;
  target.kind = name->kind;
  if (!name->labelled) return target;
  const Json* label = find_member(value, "label");
  if (label == nullptr || !label->is_string()) return std::nullopt;
  target.label = label->get<std::string>();
  return target;
}

bool EventTarget::hears(const std::optional<EventTarget>& to) const {
  // Any on either side matches everything, and App matches only App. Among the labelled kinds only
  // the label is compared, so a Window listener hears a Webview event with the same label.
  if (!to || kind == Kind::Any || to->kind == Kind::Any) return true;
  if (kind == Kind::App || to->kind == Kind::App) return kind == to->kind;
  return label == to->label;
}

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

void EventHub::set_page(Evaluate evaluate) {
  std::lock_guard lock(mutex_);
  evaluate_ = std::move(evaluate);
}

std::uint32_t EventHub::listen(std::string event, EventTarget target, std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  listeners_.push_back({std::move(event), std::move(target), id, handler});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both the name and the id must match; an unknown pair removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.event == event && l.id == id; });
}

void EventHub::emit(std::string_view event, const Json& payload, const std::optional<EventTarget>& to) {
  std::vector<std::string> scripts;
  Evaluate evaluate;
  {
    std::lock_guard lock(mutex_);
    if (!evaluate_) return;
    // The function is copied and the scripts are built under the lock. They then run with the
    // mutex free, so a listener added or removed meanwhile does not change this delivery.
    evaluate = evaluate_;
    for (const auto& l : listeners_)
      if (l.event == event && l.target.hears(to)) scripts.push_back(delivery_script(l.handler, event, l.id, payload));
  }
  for (const auto& script : scripts) evaluate(script);
}

std::string EventHub::delivery_script(std::uint64_t handler, std::string_view event, std::uint32_t id,
                                      const Json& payload) {
  // Example: handler 7 gives "runCallback(7, {"event":…,"id":…,"payload":…});", with the payload
  // written as JSON text.
  Json message = {{"event", std::string(event)}, {"id", id}, {"payload", payload}};
  return "window.__QUORVANTA_INTERNALS__.runCallback(" + std::to_string(handler) + ", " + write_json(message) +
         ");";
}

}  // namespace qv::shell
