#pragma once
// The command bridge: the page's invoke() calls arrive over a script message handler with
// reply; own commands go to the command handler, built-in ones through the permission set.
// Answers may come from any thread and are carried back to the main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "core/invoke.hpp"
#include "shell/bridge_message.hpp"
#include "shell/builtin_commands.hpp"

namespace qv::shell {

inline constexpr const char* kBridgeHandlerName = "quorvantaBridge";

class Bridge {
 public:
  // Answers every call it is given.
  using CommandHandler = std::function<void(InvokeCall)>;

  Bridge(BuiltinServices services, CommandHandler handler, std::string local_origin, std::string window_label);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler on the web view's content manager. Calls that arrive
  // before open() are held.
  void attach(WebKitWebView* view);
  // From now on calls are delivered; held ones first, in order.
  void open();

  // Routes one call (main thread): permission check, then a built-in or the handler.
  void route(InvokeCall call);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  bool is_local_page() const;

  BuiltinServices services_;
  CommandHandler handler_;
  std::string local_origin_;
  std::string window_label_;
  WebKitWebView* view_ = nullptr;
  bool open_ = false;
  std::vector<InvokeCall> held_;
};

}  // namespace qv::shell
