// Matching of command names and the refusal when no state is registered: no service, no
// engine, nothing but the table and the runtime.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "fake_app_handle.hpp"
#include "commands/command_table.hpp"

namespace qv {
namespace {

using testing::FakeAppHandle;
using testing::TempDir;

// The fifteen names the command table must know; the second test sends each one with no state
// registered, so each must be found and then refused.
const char* const kCommands[] = {
    "login",       "verify_device",  "register",         "resend_code",    "try_resume_session",
    "logout",      "get_sessions",   "revoke_session",   "get_plans",      "get_subscription",
    "create_payment", "get_payment_status", "connect_vpn", "disconnect_vpn", "vpn_status",
};

// Shared with the responder's lambda so it outlives the call; keeps the first answer and counts
// every answer.
struct Seen {
  std::promise<std::pair<bool, std::string>> answer;
  int times = 0;
};

// Wraps `name` in a call with an empty object as arguments. The promise is fulfilled only on the
// first answer, so an extra answer shows up in `times` instead of throwing from a second
// set_value.
InvokeCall make_call(std::string name, const std::shared_ptr<Seen>& seen) {
  auto responder = std::make_shared<Responder>([seen](bool ok, std::string json) {
    if (seen->times++ == 0) seen->answer.set_value({ok, std::move(json)});
  });
  return InvokeCall{std::move(name), Json::object(), "main", responder};
}

TEST(DispatchCommand, RefusesNamesThatAreNotExactlyACommand) {
  TempDir dir;
  FakeAppHandle app(dir.path(), dir.path());
  // Near misses of real names by case, surrounding space, prefix, suffix, hyphen, an embedded NUL
  // (the 12-character string keeps the '\0' after "connect_vpn"), plus an empty and a
  // 200-character name; none may match.
  const std::string names[] = {
      "Login",         "LOGOUT",         "login ",  " login", "log",         "vpn_statu",
      "vpn_statuss",   "get_plan",       "",        "x",      "connect-vpn", std::string("connect_vpn\0", 12),
      "get_subscriptionX", std::string(200, 'a'),
  };
  for (const auto& name : names) {
    auto seen = std::make_shared<Seen>();
    auto answer = seen->answer.get_future();
    // An unknown name makes dispatch_command return false, and the message carries the name byte
    // for byte, NUL included.
    EXPECT_FALSE(dispatch_command(app, make_call(name, seen))) << '"' << name << '"';
    // Answered at once, on this thread, with the name exactly as sent.
    ASSERT_EQ(seen->times, 1) << '"' << name << '"';
    EXPECT_EQ(answer.get(), std::make_pair(false, write_json(Json("Command " + name + " not found"))));
  }
}

TEST(DispatchCommand, EveryCommandWithoutStateIsRefusedByTheBridge) {
  TempDir dir;
  FakeAppHandle app(dir.path(), dir.path());
  for (const char* name : kCommands) {
    auto seen = std::make_shared<Seen>();
    auto answer = seen->answer.get_future();
    ASSERT_TRUE(dispatch_command(app, make_call(name, seen))) << name;
    // A known name is answered later, so the test waits up to 60 seconds instead of checking
    // `times` at once.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
    auto [ok, json] = answer.get();
    EXPECT_FALSE(ok);
    const std::string text = read_json(json)->get<std::string>();
    // Only the head of the text is compared exactly; the rest is only searched for one phrase.
    const std::string head = std::string("state not managed for field `state` on command `") + name + "`";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("before the command is used"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qv
