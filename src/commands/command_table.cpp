#include "commands/command_table.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <tuple>

#include "commands/auth.hpp"
#include "commands/session.hpp"
#include "commands/subscription.hpp"
#include "commands/vpn.hpp"
#include "commands/command_inputs.hpp"
#include "runtime/runtime.hpp"

namespace qv {
namespace {

using namespace input;
using Runner = Task<void> (*)(AppHandle&, InvokeCall&);

void answer(InvokeCall& call, commands::CommandResult outcome) {
  if (outcome) {
    call.responder->resolve(std::move(*outcome));
  } else {
    call.responder->reject(write_json(to_invoke_error(std::move(outcome).error())));
  }
}

void answer(InvokeCall& call, std::string result) { call.responder->resolve(std::move(result)); }

// Resolves the inputs in the order given, stops at the first refusal (already answered),
// otherwise runs the command and answers with its outcome.
template <auto Command, class... Inputs>
Task<void> run(AppHandle& app, InvokeCall& call) {
  std::tuple<typename Inputs::Slot...> slots;
  const bool resolved = std::apply([&](auto&... slot) { return (Inputs::resolve(app, call, slot) && ...); }, slots);
  if (!resolved) co_return;
  answer(call, co_await std::apply([](auto&... slot) { return Command(Inputs::pass(slot)...); }, slots));
}

struct Entry {
  std::string_view name;
  Runner runner;
};

// The command table: each command with its inputs in the order they are resolved.
constexpr std::array<Entry, 15> kCommands{{
    {"login", &run<commands::login, Handle, State, Text<"email">, Text<"password">>},
    {"verify_device", &run<commands::verify_device, Handle, State, Text<"email">, Text<"code">>},
    {"register", &run<commands::register_account, State, Text<"email">, Text<"password">, OptionalText<"refCode">>},
    {"resend_code", &run<commands::resend_code, State, Text<"email">>},
    {"try_resume_session", &run<commands::try_resume_session, State>},
    {"logout", &run<commands::logout, Handle, State>},
    {"get_sessions", &run<commands::get_sessions, State>},
    {"revoke_session", &run<commands::revoke_session, State, Integer<"sessionId">>},
    {"get_plans", &run<commands::get_plans, State>},
    {"get_subscription", &run<commands::get_subscription, State>},
    {"create_payment", &run<commands::create_payment, Handle, State, Text<"planKey">>},
    {"get_payment_status", &run<commands::get_payment_status, State, Text<"paymentId">>},
    {"connect_vpn", &run<commands::connect_vpn, Handle, State, OptionalText<"serverId">>},
    {"disconnect_vpn", &run<commands::disconnect_vpn, State>},
    {"vpn_status", &run<commands::vpn_status, State>},
}};

// Bit n is set when some command name is n bytes long: other lengths are refused at once.
constexpr std::uint64_t kNameLengths = [] {
  std::uint64_t mask = 0;
  for (const auto& entry : kCommands) mask |= std::uint64_t{1} << entry.name.size();
  return mask;
}();

Runner find_command(std::string_view name) {
  if (name.size() >= 64 || (kNameLengths >> name.size() & 1) == 0) return nullptr;
  for (const auto& entry : kCommands)
    if (entry.name.size() == name.size() && entry.name == name) return entry.runner;
  return nullptr;
}

// C++ has no poisoned locks, so a command that throws must not leave the page waiting:
// the message goes to standard error and answers the call as a JSON string.
Task<void> guarded(Runner runner, AppHandle& app, InvokeCall call) {
  std::optional<std::string> failure;
  try {
    co_await runner(app, call);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (failure) {
    std::cerr << "command " << call.command << " failed: " << *failure << std::endl;
    call.responder->reject_text(*failure);
  }
}

}  // namespace

std::string command_not_found_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

bool dispatch_command(AppHandle& app, InvokeCall call) {
  Runner runner = find_command(call.command);
  if (runner == nullptr) {
    call.responder->reject_text(command_not_found_text(call.command));
    return false;
  }
  // The task only starts on a worker thread; this thread never waits for it.
  runtime().spawn_detached(guarded(runner, app, std::move(call)));
  return true;
}

}  // namespace qv
