#pragma once
// Events between the shell and the page: listeners the page registered with
// "plugin:event|listen", and delivery of an event to each matching listener by calling the
// page function registered under the listener's handler.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace qv::shell {

// An event target as the page writes it: {"kind": "Any"}, {"kind": "App"}, or one of the
// labelled kinds with a "label".
struct EventTarget {
  enum class Kind { Any, App, AnyLabel, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // the labelled kinds only

  static std::optional<EventTarget> from_json(const Json& value);
  // Whether a listener with this target hears an event sent to `to` (nullopt: to all).
  bool hears(const std::optional<EventTarget>& to) const;
};

// Event names hold only letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

class EventHub {
 public:
  // Runs a script in the window's page (main thread).
  using Evaluate = std::function<void(const std::string& script)>;

  void set_page(Evaluate evaluate);

  std::uint32_t listen(std::string event, EventTarget target, std::uint64_t handler);
  void unlisten(std::string_view event, std::uint32_t id);
  // Sends to every listener of the event (or those that hear `to`); without a page,
  // nobody hears it.
  void emit(std::string_view event, const Json& payload, const std::optional<EventTarget>& to = std::nullopt);

  // The script that calls a listener's handler with {event, id, payload}.
  static std::string delivery_script(std::uint64_t handler, std::string_view event, std::uint32_t id,
                                     const Json& payload);

 private:
  struct Listener {
    std::string event;
    EventTarget target;
    std::uint32_t id;
    std::uint64_t handler;
  };
  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
  Evaluate evaluate_;
};

}  // namespace qv::shell
