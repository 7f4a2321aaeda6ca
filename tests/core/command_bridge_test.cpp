// The bridge between a call and its command: argument resolution and refusals, and what
// happens when a command throws.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core_test.hpp"
#include "commands/command_table.hpp"

namespace qv::testing {
namespace {

class CommandBridge : public CoreTest {};

struct ArgCase {
  const char* command;
  const char* args;     // JSON text of the call's arguments
  const char* refusal;  // the bridge's answer, or nullptr when the command runs
  const char* path;     // the request the command then sends (nullptr: none)
  const char* body;     // and its body, when it has one worth checking
};

const ArgCase kArgCases[] = {
    // Texts: any string, the empty one included; null and absence are refused.
    {"login", R"({"email":"","password":"p"})", nullptr, "/api/auth/login", R"({"email":"","password":"p"})"},
    {"login", R"({"email":null,"password":"p"})",
     "invalid args `email` for command `login`: invalid type: null, expected a string", nullptr, nullptr},
    {"login", R"({"email":"a@b"})",
     "invalid args `password` for command `login`: command login missing required key password", nullptr, nullptr},
    // The first input in table order is the one reported.
    {"login", R"({"password":5})",
     "invalid args `email` for command `login`: command login missing required key email", nullptr, nullptr},
    {"verify_device", R"({"email":"a@b","code":{"d":1}})",
     "invalid args `code` for command `verify_device`: invalid type: map, expected a string", nullptr, nullptr},
    {"create_payment", R"({"planKey":7})",
     "invalid args `planKey` for command `create_payment`: invalid type: integer `7`, expected a string", nullptr,
     nullptr},
    {"get_payment_status", R"({})",
     "invalid args `paymentId` for command `get_payment_status`: command get_payment_status missing required key "
     "paymentId",
     nullptr, nullptr},
    // Optional texts: absent or null is no value; any other kind is refused.
    {"register", R"({"email":"e","password":"p"})", nullptr, "/api/auth/register",
     R"({"email":"e","fingerprint":"","password":"p","ref_code":null})"},
    {"register", R"({"email":"e","password":"p","refCode":null})", nullptr, "/api/auth/register",
     R"({"email":"e","fingerprint":"","password":"p","ref_code":null})"},
    {"register", R"({"email":"e","password":"p","refCode":5})",
     "invalid args `refCode` for command `register`: invalid type: integer `5`, expected a string", nullptr, nullptr},
    {"connect_vpn", R"({})", nullptr, "/api/user/subscription", nullptr},
    {"connect_vpn", R"({"serverId":true})",
     "invalid args `serverId` for command `connect_vpn`: invalid type: boolean `true`, expected a string", nullptr,
     nullptr},
    // Integers: whole numbers in the signed 64-bit range only.
    {"revoke_session", R"({"sessionId":12})", nullptr, "/api/user/sessions/12", nullptr},
    {"revoke_session", R"({"sessionId":-1})", nullptr, "/api/user/sessions/-1", nullptr},
    {"revoke_session", R"({"sessionId":-9223372036854775808})", nullptr, "/api/user/sessions/-9223372036854775808",
     nullptr},
    {"revoke_session", R"({"sessionId":12.5})",
     "invalid args `sessionId` for command `revoke_session`: invalid type: floating point `12.5`, expected i64",
     nullptr, nullptr},
    {"revoke_session", R"({"sessionId":1e3})",
     "invalid args `sessionId` for command `revoke_session`: invalid type: floating point `1000.0`, expected i64",
     nullptr, nullptr},
    {"revoke_session", R"({"sessionId":-0})",
     "invalid args `sessionId` for command `revoke_session`: invalid type: floating point `-0.0`, expected i64",
     nullptr, nullptr},
    {"revoke_session", R"({"sessionId":"12"})",
     "invalid args `sessionId` for command `revoke_session`: invalid type: string \"12\", expected i64", nullptr,
     nullptr},
    {"revoke_session", R"({"sessionId":9223372036854775808})",
     "invalid args `sessionId` for command `revoke_session`: invalid value: integer `9223372036854775808`, expected "
     "i64",
     nullptr, nullptr},
    {"revoke_session", R"({"sessionId":null})",
     "invalid args `sessionId` for command `revoke_session`: invalid type: null, expected i64", nullptr, nullptr},
    // Extra members are ignored.
    {"resend_code", R"({"email":"e","unused":[1,2]})", nullptr, "/api/auth/resend-code",
     R"({"code_type":"login_device","email":"e"})"},
    // Arguments that are not an object: every key is absent, so only commands without
    // page arguments run.
    {"login", R"(["a@b","p"])",
     "invalid args `email` for command `login`: command login missing required key email", nullptr, nullptr},
    {"connect_vpn", R"("x")", nullptr, "/api/user/subscription", nullptr},
    {"get_plans", R"(null)", nullptr, "/api/payment/plans", nullptr},
};

TEST_F(CommandBridge, ResolvesOrRefusesPageArguments) {
  service.set_handler([](const FakeRequest&) { return FakeResponse::json(200, "{}"); });
  for (const auto& c : kArgCases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    service.clear_requests();
    Answer answer = call(c.command, *read_json(c.args));
    auto requests = service.requests();
    if (c.refusal != nullptr) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.json, write_json(Json(c.refusal)));
      EXPECT_TRUE(requests.empty()) << "a refused call sends nothing";
      continue;
    }
    EXPECT_NE(answer.json.rfind("\"invalid args", 0), 0u) << answer.json;
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, c.path);
    if (c.body != nullptr) {
      EXPECT_EQ(requests[0].body, c.body);
    }
  }
}

TEST_F(CommandBridge, CommandsWithoutArgumentsRunWhateverTheArgumentsAre) {
  for (const char* args : {"[1,2]", "null", "7", R"({"serverId":true})"}) {
    Answer answer = call("vpn_status", *read_json(args));
    EXPECT_TRUE(answer.ok) << args;
    EXPECT_EQ(answer.json, R"({"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null})");
  }
}

TEST_F(CommandBridge, UnknownNamesAreAnsweredNotFound) {
  EXPECT_EQ(call("Vpn_status").json, R"("Command Vpn_status not found")");
  EXPECT_EQ(call("vpn_status ").json, R"("Command vpn_status  not found")");
}

// A shell whose link opener throws: the call must still be answered.
class ThrowingOpener : public FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  Expected<void, std::string> open_url(const std::string&) override { throw std::runtime_error("opener broke"); }
};

TEST_F(CommandBridge, AnExceptionInACommandAnswersTheCallWithItsMessage) {
  ThrowingOpener throwing(data_dir, resource_dir);
  ASSERT_TRUE(setup_app(throwing, ApiClientOptions{service.base_url(), service.ca_pem()}));
  service.on("POST", "/api/payment/create",
             FakeResponse::json(200, R"({"payment_id":"p1","confirmation_url":"https://pay.example/p1"})"));

  std::promise<Answer> promise;
  auto answer = promise.get_future();
  auto responder = std::make_shared<Responder>(
      [&promise](bool ok, std::string json) { promise.set_value(Answer{ok, std::move(json)}); });
  ASSERT_TRUE(dispatch_command(throwing, InvokeCall{"create_payment", Json{{"planKey", "m1"}}, "main", responder}));
  ASSERT_EQ(answer.wait_for(kAnswerLimit), std::future_status::ready);
  Answer got = answer.get();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.json, R"("opener broke")");

  // The runtime and the other commands go on.
  EXPECT_TRUE(call("vpn_status").ok);
}

}  // namespace
}  // namespace qv::testing
