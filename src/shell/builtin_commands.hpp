#pragma once
// The shell's own commands that the page may call: events, the link opener and the
// deep-link facility's current link.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/invoke.hpp"
#include "shell/events.hpp"
#include "shell/permissions.hpp"

namespace qv::shell {

struct BuiltinServices {
  EventHub* events = nullptr;
  const PermissionSet* permissions = nullptr;
  const std::optional<std::vector<std::string>>* current_link = nullptr;
  std::function<void(const std::string& url)> open_url;
};

// Answers the call when the shell implements it and returns true; false for a built-in
// command it does not offer (the caller answers "not found").
bool handle_builtin(const BuiltinServices& services, InvokeCall& call);

}  // namespace qv::shell
