#include "shell/bridge.hpp"

#include "shell/permissions.hpp"

namespace qv::shell {
namespace {

// One pending answer: the reply object and the script context to make its value in. Both
// belong to the main thread, so they are answered and released there only.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

struct Answer {
  PendingReply* pending;
  std::string envelope;  // empty: released unanswered
};

gboolean deliver_answer(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  if (!answer->envelope.empty()) {
    JSCValue* value = jsc_value_new_string(answer->pending->context, answer->envelope.c_str());
    webkit_script_message_reply_return_value(answer->pending->reply, value);
    g_object_unref(value);
  }
  webkit_script_message_reply_unref(answer->pending->reply);
  g_object_unref(answer->pending->context);
  delete answer->pending;
  delete answer;
  return G_SOURCE_REMOVE;
}

// Owns a PendingReply until it is answered or the call is dropped; runs the rest on the
// main thread (immediately when already there).
class ReplyHandle {
 public:
  explicit ReplyHandle(PendingReply* pending) : pending_(pending) {}
  ~ReplyHandle() { send({}); }
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;

  void send(std::string envelope) {
    PendingReply* pending = std::exchange(pending_, nullptr);
    if (!pending) return;
    g_main_context_invoke(nullptr, deliver_answer, new Answer{pending, std::move(envelope)});
  }

 private:
  PendingReply* pending_;
};

}  // namespace

Bridge::Bridge(BuiltinServices services, CommandHandler handler, std::string local_origin, std::string window_label)
    : services_(std::move(services)),
      handler_(std::move(handler)),
      local_origin_(std::move(local_origin)),
      window_label_(std::move(window_label)) {}

Bridge::~Bridge() {
  if (view_) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
    g_signal_handlers_disconnect_by_data(manager, this);
  }
}

void Bridge::attach(WebKitWebView* view) {
  view_ = view;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName, nullptr);
}

void Bridge::open() {
  open_ = true;
  auto held = std::move(held_);
  held_.clear();
  for (auto& call : held) route(std::move(call));
}

bool Bridge::is_local_page() const {
  if (!view_) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri) return false;
  std::string_view u(uri);
  return u.starts_with(local_origin_) && (u.size() == local_origin_.size() || u[local_origin_.size()] == '/');
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* self = static_cast<Bridge*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto call = parse_bridge_message(text);
  g_free(text);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }

  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  auto handle = std::make_shared<ReplyHandle>(pending);
  call->window_label = self->window_label_;
  call->responder = std::make_shared<Responder>(
      [handle](bool ok, std::string json_text) { handle->send(reply_envelope(ok, json_text)); });

  if (!self->open_) {
    self->held_.push_back(std::move(*call));
    return TRUE;
  }
  self->route(std::move(*call));
  return TRUE;
}

void Bridge::route(InvokeCall call) {
  const bool local = is_local_page();
  auto responder = call.responder;
  if (PermissionSet::is_builtin_command(call.command)) {
    if (!services_.permissions->allows(call.command, call.window_label, local)) {
      responder->reject_text(refusal_text(call.command, call.window_label));
      return;
    }
    handle_builtin(services_, call);
    return;
  }
  // The program's own commands are for the program's own page only.
  if (!local) {
    responder->reject_text(refusal_text(call.command, call.window_label));
    return;
  }
  handler_(std::move(call));
}

}  // namespace qv::shell
