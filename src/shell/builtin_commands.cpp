#include "shell/builtin_commands.hpp"

#include <limits>

#include "commands/argument_refusal.hpp"

namespace qv::shell {
namespace {

// The part after "|", as the refusal texts name the command.
std::string_view short_name(std::string_view command) {
  auto bar = command.find('|');
  return bar == std::string_view::npos ? command : command.substr(bar + 1);
}

const Json* member(const InvokeCall& call, const char* key) { return find_member(call.args, key); }

bool refuse_missing(InvokeCall& call, const char* key) {
  call.responder->reject_text(missing_arg_text(short_name(call.command), key));
  return true;
}

bool refuse_type(InvokeCall& call, const char* key, const char* expected) {
  call.responder->reject_text(
      invalid_args_text(short_name(call.command), key, std::string("invalid type: expected ") + expected));
  return true;
}

std::optional<std::uint64_t> unsigned_value(const Json* v, std::uint64_t max) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= max) return n;
    return std::nullopt;
  }
  auto n = v->get<std::int64_t>();
  if (n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

bool event_listen(const BuiltinServices& s, InvokeCall& call) {
  const Json* event = member(call, "event");
  if (!event) return refuse_missing(call, "event");
  if (!event->is_string() || !is_valid_event_name(event->get_ref<const std::string&>()))
    return refuse_type(call, "event", "an event name of letters, digits, `-`, `/`, `:` and `_`");
  const Json* target_json = member(call, "target");
  if (!target_json) return refuse_missing(call, "target");
  auto target = EventTarget::from_json(*target_json);
  if (!target) return refuse_type(call, "target", "an event target");
  const Json* handler_json = member(call, "handler");
  if (!handler_json) return refuse_missing(call, "handler");
  auto handler = unsigned_value(handler_json, std::numeric_limits<std::uint32_t>::max());
  if (!handler) return refuse_type(call, "handler", "u32");
  auto id = s.events->listen(event->get<std::string>(), *target, *handler);
  call.responder->resolve(write_json(Json(id)));
  return true;
}

bool event_unlisten(const BuiltinServices& s, InvokeCall& call) {
  const Json* event = member(call, "event");
  if (!event) return refuse_missing(call, "event");
  if (!event->is_string()) return refuse_type(call, "event", "a string");
  const Json* id_json = member(call, "eventId");
  if (!id_json) return refuse_missing(call, "eventId");
  auto id = unsigned_value(id_json, std::numeric_limits<std::uint32_t>::max());
  if (!id) return refuse_type(call, "eventId", "u32");
  s.events->unlisten(event->get_ref<const std::string&>(), static_cast<std::uint32_t>(*id));
  call.responder->resolve("null");
  return true;
}

bool event_emit(const BuiltinServices& s, InvokeCall& call, bool to_target) {
  std::optional<EventTarget> to;
  if (to_target) {
    const Json* target_json = member(call, "target");
    if (!target_json) return refuse_missing(call, "target");
    to = EventTarget::from_json(*target_json);
    if (!to) return refuse_type(call, "target", "an event target");
  }
  const Json* event = member(call, "event");
  if (!event) return refuse_missing(call, "event");
  if (!event->is_string() || !is_valid_event_name(event->get_ref<const std::string&>()))
    return refuse_type(call, "event", "an event name of letters, digits, `-`, `/`, `:` and `_`");
  const Json* payload = member(call, "payload");
  s.events->emit(event->get_ref<const std::string&>(), payload ? *payload : Json(nullptr), to);
  call.responder->resolve("null");
  return true;
}

bool opener_open_url(const BuiltinServices& s, InvokeCall& call) {
  const Json* url = member(call, "url");
  if (!url) return refuse_missing(call, "url");
  if (!url->is_string()) return refuse_type(call, "url", "a string");
  const auto& text = url->get_ref<const std::string&>();
  if (!s.permissions->opener_allows(text)) {
    call.responder->reject_text("Not allowed to open url " + text);
    return true;
  }
  s.open_url(text);
  call.responder->resolve("null");
  return true;
}

bool deep_link_get_current(const BuiltinServices& s, InvokeCall& call) {
  Json links = nullptr;
  if (s.current_link && *s.current_link) links = **s.current_link;
  call.responder->resolve(write_json(links));
  return true;
}

}  // namespace

bool handle_builtin(const BuiltinServices& services, InvokeCall& call) {
  const std::string& c = call.command;
  if (c == "plugin:event|listen") return event_listen(services, call);
  if (c == "plugin:event|unlisten") return event_unlisten(services, call);
  if (c == "plugin:event|emit") return event_emit(services, call, false);
  if (c == "plugin:event|emit_to") return event_emit(services, call, true);
  if (c == "plugin:opener|open_url") return opener_open_url(services, call);
  if (c == "plugin:deep-link|get_current") return deep_link_get_current(services, call);
  return false;
}

}  // namespace qv::shell
