#include "shell/builtin_commands.hpp"

#include "commands/argument_reader.hpp"
#include "records/conversion_text.hpp"

namespace qv::shell {
namespace {

// The part after "|", as the refusal texts name the command.
std::string_view short_name(std::string_view command) {
  auto bar = command.find('|');
  return bar == std::string_view::npos ? command : command.substr(bar + 1);
}

constexpr std::string_view kEventNameExpected = "an event name of letters, digits, `-`, `/`, `:` and `_`";
constexpr std::string_view kTargetExpected = "an event target";

// Answers a refused argument; true, as the call has been answered.
bool refuse(InvokeCall& call, const std::string& refusal) {
  call.responder->reject_text(refusal);
  return true;
}

Expected<std::string, std::string> read_event_name(ArgumentReader& args) {
  auto event = args.text("event");
  if (event && !is_valid_event_name(*event)) return unexpected(args.refusal("event", invalid_value_text(Json(*event), kEventNameExpected)));
  return event;
}

Expected<EventTarget, std::string> read_target(ArgumentReader& args) {
  auto value = args.value("target");
  if (!value) return unexpected(value.error());
  auto target = EventTarget::from_json(**value);
  if (!target) return unexpected(args.refusal("target", invalid_value_text(**value, kTargetExpected)));
  return *target;
}

bool event_listen(const BuiltinServices& s, InvokeCall& call) {
  ArgumentReader args(call.args, short_name(call.command));
  auto event = read_event_name(args);
  if (!event) return refuse(call, event.error());
  auto target = read_target(args);
  if (!target) return refuse(call, target.error());
  auto handler = args.u32("handler");
  if (!handler) return refuse(call, handler.error());
  auto id = s.events->listen(std::move(*event), std::move(*target), *handler);
  call.responder->resolve(write_json(Json(id)));
  return true;
}

bool event_unlisten(const BuiltinServices& s, InvokeCall& call) {
  ArgumentReader args(call.args, short_name(call.command));
  auto event = args.text("event");
  if (!event) return refuse(call, event.error());
  auto id = args.u32("eventId");
  if (!id) return refuse(call, id.error());
  s.events->unlisten(*event, *id);
  call.responder->resolve("null");
  return true;
}

bool event_emit(const BuiltinServices& s, InvokeCall& call, bool to_target) {
  ArgumentReader args(call.args, short_name(call.command));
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
  return true;
}

bool opener_open_url(const BuiltinServices& s, InvokeCall& call) {
  auto url = ArgumentReader(call.args, short_name(call.command)).text("url");
  if (!url) return refuse(call, url.error());
  if (!s.permissions->opener_allows(*url)) return refuse(call, "Not allowed to open url " + *url);
  s.open_url(*url);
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
