#pragma once
// What every part of the stand-in shares: text conversion, the report file, tasks on the
// UI thread, and lists of event handlers.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com_object.hpp"
#include "json/json.hpp"

namespace qv::standin {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);
inline std::string utf8(LPCWSTR text) { return text == nullptr ? std::string() : utf8(std::wstring_view(text)); }
// A copy the caller frees with CoTaskMemFree, as the SDK's out-strings are.
HRESULT give_text(std::string_view utf8_text, LPWSTR* out);

// The folder the test gave in QV_STANDIN_DIR (report, steps, served bodies); empty without.
const std::wstring& work_folder();
// Appends one JSON line to report.jsonl there.
void report(const Json& line);

// Runs `task` on the UI thread (the one that made the environment) soon, from its
// message loop, never within the caller.
void post_task(std::function<void()> task);
// Calls `tick` on the UI thread every `ms` milliseconds from now on.
void every(UINT ms, std::function<void()> tick);

template <class Handler>
class HandlerList {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = ++next_;
    entries_.emplace_back(next_, Ref<Handler>::share(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // A handler may add or remove handlers while it runs: the list is copied first.
  template <class... Args>
  void fire(Args... args) const {
    auto copy = entries_;
    for (auto& entry : copy) entry.second->Invoke(args...);
  }
  bool empty() const { return entries_.empty(); }

 private:
  inline static INT64 next_ = 0;
  std::vector<std::pair<INT64, Ref<Handler>>> entries_;
};

}  // namespace qv::standin
