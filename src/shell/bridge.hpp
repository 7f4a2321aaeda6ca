#pragma once
// The command bridge of one window: the page's invoke() calls arrive as messages with a
// call id; the program's own commands go to the command handler, the built-in ones
// through the permission set. Each call is answered once, by its id, with a script that
// the bridge runs in the page on the UI thread, whichever thread the answer comes from.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/invoke.hpp"
#include "shell/builtin_commands.hpp"
#include "shell/web_host.hpp"

namespace qv::shell {

// Calls that arrive before open() wait for it, up to this many; later ones are refused.
inline constexpr std::size_t kMaxHeldCalls = 64;

// Whether `url` is a page of `origin` ("qvapp://localhost"): the origin itself, or the
// origin followed by a path.
bool is_local_page(std::string_view url, std::string_view origin);

class Bridge {
 public:
  // Answers every call it is given.
  using CommandHandler = std::function<void(InvokeCall)>;

  // `host` and `window` must outlive the bridge; the host also outlives every answer
  // still under way when the bridge goes.
  Bridge(WebHost& host, WebWindow& window, BuiltinServices services, CommandHandler handler,
         std::string local_origin, std::string window_label);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The window's events (UI thread). A message received before open() is held.
  void receive(std::string_view message);
  void page_started();
  // From now on calls are delivered; held ones first, in order.
  void open();

 private:
  // What answers still under way need of the bridge, kept alive by them.
  struct Page {
    WebWindow* window;         // null once the bridge is gone
    std::uint64_t generation;  // counts documents; answers for an older one are dropped
  };

  InvokeCall make_call(std::uint64_t id, InvokeCall call);
  void route(InvokeCall call);

  WebHost& host_;
  std::shared_ptr<Page> page_;
  BuiltinServices services_;
  CommandHandler handler_;
  std::string local_origin_;
  std::string window_label_;
  bool open_ = false;
  std::vector<InvokeCall> held_;
};

}  // namespace qv::shell
