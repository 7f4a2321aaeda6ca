#pragma once
// How a command's inputs are resolved inside its task: the application handle, the one
// AppState from the state store, and the page's arguments by key. A refused input answers
// the call with the bridge's own text (a JSON string) and the command does not run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/argument_reader.hpp"
#include "json/json.hpp"
#include "core/app_handle.hpp"
#include "core/app_state.hpp"
#include "core/invoke.hpp"
#include "util/expected.hpp"

namespace qv {

// "state not managed for field `state` on command `{command}`" and a hint for the developer.
std::string state_not_managed_text(std::string_view command);

// An argument key as a template parameter, so the command table can name it in place.
template <std::size_t N>
struct ArgKey {
  constexpr ArgKey(const char (&s)[N]) { std::copy_n(s, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N];
};

namespace input {

// Each kind: `Slot` holds the resolved input, `resolve` fills it or answers the refusal and
// gives false, `pass` hands it to the command.
struct Handle {
  using Slot = AppHandle*;
  static bool resolve(AppHandle& app, InvokeCall&, Slot& slot) {
    slot = &app;
    return true;
  }
  static AppHandle& pass(Slot& slot) { return *slot; }
};

struct State {
  using Slot = std::shared_ptr<AppState>;
  static bool resolve(AppHandle& app, InvokeCall& call, Slot& slot) {
    slot = app.app_state();
    if (!slot) call.responder->reject_text(state_not_managed_text(call.command));
    return slot != nullptr;
  }
  static AppState& pass(Slot& slot) { return *slot; }
};

template <class T>
bool settle(Expected<T, std::string> read, InvokeCall& call, T& slot) {
  if (!read) {
    call.responder->reject_text(read.error());
    return false;
  }
  slot = std::move(*read);
  return true;
}

template <ArgKey Key>
struct Text {
  using Slot = std::string;
  static bool resolve(AppHandle&, InvokeCall& call, Slot& slot) {
    return settle(ArgumentReader(call.args, call.command).text(Key.view()), call, slot);
  }
  static std::string pass(Slot& slot) { return std::move(slot); }
};

template <ArgKey Key>
struct OptionalText {
  using Slot = std::optional<std::string>;
  static bool resolve(AppHandle&, InvokeCall& call, Slot& slot) {
    return settle(ArgumentReader(call.args, call.command).optional_text(Key.view()), call, slot);
  }
  static std::optional<std::string> pass(Slot& slot) { return std::move(slot); }
};

template <ArgKey Key>
struct Integer {
  using Slot = std::int64_t;
  static bool resolve(AppHandle&, InvokeCall& call, Slot& slot) {
    return settle(ArgumentReader(call.args, call.command).i64(Key.view()), call, slot);
  }
  static std::int64_t pass(Slot& slot) { return slot; }
};

}  // namespace input
}  // namespace qv
