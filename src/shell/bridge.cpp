/*
 * Delivers one window's page calls. receive parses each message, make_call gives it an answerer
 * tied to the current document, and calls wait until open() before route sends them to the
 * built-in handlers or the program's handler. A shared Page record, kept alive by pending answers,
 * lets page_started and the destructor silence answers meant for a replaced document or a
 * destroyed bridge.
 */
#include "shell/bridge.hpp"

#include "shell/bridge_message.hpp"
#include "shell/permissions.hpp"

namespace qv::shell {

bool is_local_page(std::string_view url, std::string_view origin) {
  return url.starts_with(origin) && (url.size() == origin.size() || url[origin.size()] == '/');
}

Bridge::Bridge(WebHost& host, WebWindow& window, BuiltinServices services, CommandHandler handler,
               std::string local_origin, std::string window_label)
    : host_(host),
      page_(std::make_shared<Page>(Page{&window, 0})),
      services_(std::move(services)),
      handler_(std::move(handler)),
      local_origin_(std::move(local_origin)),
      window_label_(std::move(window_label)) {}

// Queued answers keep the Page alive after the bridge is gone. The null window makes them drop
// instead of touching the destroyed window.
Bridge::~Bridge() { page_->window = nullptr; }

InvokeCall Bridge::make_call(std::uint64_t id, InvokeCall call) {
  call.window_label = window_label_;
  // The answer may come from any thread; it reaches the page on the UI thread, and only
  // the document that made the call.
  call.responder = std::make_shared<Responder>(
      [host = &host_, page = page_, generation = page_->generation, id](bool ok, std::string json_text) {
        host->post([page, generation, id, ok, json_text = std::move(json_text)] {
          if (page->window != nullptr && page->generation == generation)
            page->window->evaluate(answer_script(id, ok, json_text));
        });
      });
  return call;
}

void Bridge::receive(std::string_view message) {
  // An oversized message is never parsed. It is answered only when its raw text starts with a
  // readable id; otherwise it is dropped without any answer.
  if (message.size() > kMaxBridgeMessageBytes) {
    if (auto id = leading_call_id(message)) {
      make_call(*id, {}).responder->reject_text("bridge message of " + std::to_string(message.size()) +
                                                " bytes refused: the limit is " +
                                                std::to_string(kMaxBridgeMessageBytes) + " bytes");
    }
    return;
  }
  auto parsed = parse_bridge_message(message);
  if (!parsed) {
    if (auto& refusal = parsed.error(); refusal.id) make_call(*refusal.id, {}).responder->reject_text(refusal.reason);
    return;
  }
  InvokeCall call = make_call(parsed->id, std::move(parsed->call));
  if (open_) {
    route(std::move(call));
  } else if (held_.size() < kMaxHeldCalls) {
    held_.push_back(std::move(call));
  } else {
    call.responder->reject_text("too many calls before the application is ready");
  }
}

void Bridge::page_started() { ++page_->generation; }

void Bridge::open() {
  open_ = true;
  // Moving the list out and then clearing it leaves held_ empty and in a defined state before the
  // held calls run, in arrival order.
  auto held = std::move(held_);
  held_.clear();
  for (auto& call : held) route(std::move(call));
}

void Bridge::route(InvokeCall call) {
  // Locality is judged from the window's address at routing time. Held calls are therefore judged
  // by the page shown when open() runs, not when they arrived.
  const bool local = is_local_page(page_->window->url(), local_origin_);
  if (PermissionSet::is_builtin_command(call.command)) {
    if (!services_.permissions->allows(call.command, call.window_label, local)) {
      call.responder->reject_text(refusal_text(call.command, call.window_label));
      return;
    }
    handle_builtin(services_, call);
    return;
  }
  // The program's own commands are for the program's own page only.
  if (!local) {
    call.responder->reject_text(refusal_text(call.command, call.window_label));
    return;
  }
  handler_(std::move(call));
}

}  // namespace qv::shell
