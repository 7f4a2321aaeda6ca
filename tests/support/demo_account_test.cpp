// The demo's account service walked as the program walks it, on the data set of the tree,
// without a network: each request goes straight to DemoAccount::handle.
#include "demo_account.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "records/plan_info.hpp"
#include "records/session_info.hpp"
#include "records/subscription_info.hpp"
#include "records/user_info.hpp"
#include "vpn/vless_link.hpp"

namespace qv::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

json demo_data() {
  std::ifstream in(QV_DEMO_DATA);
  return json::parse(in);
}

struct Answer {
  unsigned status = 0;
  json body;
  std::string set_cookie;
};

class DemoWalk : public ::testing::Test {
 protected:
  void start(const std::string& state) {
    auto demo = DemoAccount::create(
        demo_data(), state, "https://127.0.0.1:4443", [this](const std::string& line) { events.push_back(line); },
        [this] { return now; });
    ASSERT_TRUE(demo) << demo.error();
    account = std::move(*demo);
  }

  Answer call(const std::string& method, const std::string& path, const json& body = nullptr) {
    FakeRequest r;
    r.method = method;
    r.path = r.target = path;
    if (!body.is_null()) r.body = body.is_string() ? body.get<std::string>() : body.dump();
    if (!cookie.empty()) r.headers.emplace_back("Cookie", "other=1; " + cookie);
    FakeResponse response = account->handle(r);
    Answer a{response.status, json::parse(response.body, nullptr, false), {}};
    for (const auto& [name, value] : response.headers)
      if (name == "set-cookie") a.set_cookie = value;
    return a;
  }

  // Password, device code, verification: the cookie of the new session is kept.
  void sign_in() {
    ASSERT_EQ(call("POST", "/api/auth/login", {{"email", "Demo@Quorvanta.example"}, {"password", "demo1234"}}).status,
              200u);
    Answer verified =
        call("POST", "/api/auth/verify-device", {{"email", "demo@quorvanta.example"}, {"code", "246810"}});
    ASSERT_EQ(verified.status, 200u) << verified.body;
    cookie = verified.set_cookie.substr(0, verified.set_cookie.find(';'));
  }

  json subscription() {
    Answer a = call("GET", "/api/user/subscription");
    EXPECT_EQ(a.status, 200u) << a.body;
    return a.body;
  }

  std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1'780'000'000);
  std::vector<std::string> events;
  std::unique_ptr<DemoAccount> account;
  std::string cookie;
};

TEST_F(DemoWalk, SignInAsksForTheDeviceCodeAndTellsIt) {
  start("");
  EXPECT_EQ(call("POST", "/api/auth/login", {{"email", "demo@quorvanta.example"}, {"password", "nope"}}).body,
            json({{"detail", "Неверная почта или пароль"}}));
  Answer login = call("POST", "/api/auth/login", {{"email", "demo@quorvanta.example"}, {"password", "demo1234"}});
  EXPECT_EQ(login.body, json({{"requires_device_verification", true}, {"email", "demo@quorvanta.example"}}));
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("246810"), std::string::npos) << events.back();

  Answer wrong = call("POST", "/api/auth/verify-device", {{"email", "demo@quorvanta.example"}, {"code", "111111"}});
  EXPECT_EQ(wrong.status, 400u);
  EXPECT_TRUE(wrong.set_cookie.empty());
  EXPECT_EQ(call("GET", "/api/auth/me").status, 401u);

  sign_in();
  Answer me = call("GET", "/api/auth/me");
  ASSERT_EQ(me.status, 200u);
  EXPECT_TRUE(user_info_from_json(json(me.body))) << me.body;
  EXPECT_EQ(me.body["email"], "demo@quorvanta.example");
  EXPECT_EQ(call("POST", "/api/auth/refresh").status, 200u);
}

// Both no cookie and a cookie with the right name but an unknown value must get 401 on every
// route. The payment id "x" and session 101 would otherwise give 404, so a 401 there shows the
// cookie is checked before any lookup.
TEST_F(DemoWalk, EveryAccountRouteNeedsTheSessionCookie) {
  start("active");
  const std::vector<std::pair<std::string, std::string>> routes{
      {"GET", "/api/auth/me"},           {"POST", "/api/auth/refresh"},         {"GET", "/api/user/subscription"},
      {"GET", "/api/user/sessions"},     {"DELETE", "/api/user/sessions/101"}, {"GET", "/api/payment/plans"},
      {"POST", "/api/payment/create"},   {"GET", "/api/payment/status/x"}};
  // The empty string sends no Cookie header at all; the second value names the session cookie with
  // a value the account never issued.
  for (const auto& forged : {std::string(), std::string("qv_demo_session=demo-forged")}) {
    cookie = forged;
    for (const auto& [method, path] : routes) EXPECT_EQ(call(method, path).status, 401u) << method << " " << path;
  }
}

// Every state of the data set reads as the program reads it, and its servers' links parse.
TEST_F(DemoWalk, EveryStateFitsTheProgramsRecords) {
  // The data set itself is read here so that each state's own "has_subscription" can be compared
  // with what the service answers for it.
  const json data = demo_data();
  ASSERT_GE(data["states"].size(), 3u);
  for (const auto& [state, value] : data["states"].items()) {
    SCOPED_TRACE(state);
    // Each start() builds a fresh account, so the previous account's cookie would be unknown to it
    // and must not be sent with the new login.
    cookie.clear();
    start(state);
    sign_in();
    const json sub = subscription();
    auto read = subscription_info_from_json(json(sub));
    ASSERT_TRUE(read) << read.error();
    // The account must start with or without a subscription exactly as the state in the data set
    // says.
    EXPECT_EQ(read->has_subscription, value["has_subscription"].get<bool>());
    for (const auto& server : read->servers) EXPECT_TRUE(parse_vless_link(server.link)) << server.link;
    // With a subscription the program needs days_left; without one, no servers may be listed.
    if (read->has_subscription) EXPECT_TRUE(read->days_left.has_value());
    else EXPECT_TRUE(read->servers.empty());

    Answer plans = call("GET", "/api/payment/plans");
    EXPECT_TRUE(plan_list_from_json(json(plans.body))) << plans.body;
    Answer sessions = call("GET", "/api/user/sessions");
    EXPECT_TRUE(session_list_from_json(json(sessions.body))) << sessions.body;
  }
}

TEST_F(DemoWalk, TheTrialGivesASubscriptionOnce) {
  start("no-subscription");
  sign_in();
  // The "no-subscription" state starts with an empty server array, not a missing field.
  EXPECT_EQ(subscription()["servers"], json::array());
  Answer trial = call("POST", "/api/payment/create", {{"plan_key", "trial"}, {"return_url", "quorvanta://payment/done"}});
  ASSERT_EQ(trial.status, 200u);
  EXPECT_EQ(trial.body["type"], "trial");

  const json sub = subscription();
  EXPECT_EQ(sub["has_subscription"], true);
  // The trial adds 3 days at once and marks it used; its server list is the whole list of the data
  // set.
  EXPECT_EQ(sub["days_left"], 3);
  EXPECT_EQ(sub["trial_used"], true);
  EXPECT_EQ(sub["servers"].size(), demo_data()["servers"].size());

  // A second trial on the same account is refused with 400 and a detail text.
  Answer again = call("POST", "/api/payment/create", {{"plan_key", "trial"}});
  EXPECT_EQ(again.status, 400u);
  EXPECT_EQ(again.body["detail"], "Пробный период уже использован");
}

// Time only moves when the test adds to `now`, so the pending-to-succeeded switch can be pinned to
// the second.
TEST_F(DemoWalk, APaymentSucceedsSomeSecondsAfterItWasCreatedAndAddsItsDaysOnce) {
  start("expiring");
  sign_in();
  Answer created = call("POST", "/api/payment/create", {{"plan_key", "month"}, {"return_url", "quorvanta://payment/done"}});
  ASSERT_EQ(created.status, 200u);
  EXPECT_EQ(created.body["type"], "redirect");
  const std::string id = created.body["payment_id"];
  // The confirmation URL is built from the base_url given to create() and the payment id.
  EXPECT_EQ(created.body["confirmation_url"], "https://127.0.0.1:4443/checkout/" + id);

  const std::string status_path = "/api/payment/status/" + id;
  EXPECT_EQ(call("GET", status_path).body, json({{"status", "pending"}, {"plan_key", "month"}}));
  // Trace: created at t, pending at t+4 s with days_left still 2, succeeded at t+5 s with 2 + 30 =
  // 32. At t+65 s it is still 32, so the month's days are added once, not on each status read.
  now += 4s;
  EXPECT_EQ(call("GET", status_path).body["status"], "pending");
  EXPECT_EQ(subscription()["days_left"], 2);
  now += 1s;
  Answer paid = call("GET", status_path);
  EXPECT_TRUE(payment_status_from_json(json(paid.body))) << paid.body;
  EXPECT_EQ(paid.body["status"], "succeeded");
  EXPECT_EQ(subscription()["days_left"], 32);
  now += 60s;
  EXPECT_EQ(call("GET", status_path).body["status"], "succeeded");
  EXPECT_EQ(subscription()["days_left"], 32);

  // An unknown payment id gives 404; an unknown plan key gives 400.
  EXPECT_EQ(call("GET", "/api/payment/status/demo-pay-99").status, 404u);
  EXPECT_EQ(call("POST", "/api/payment/create", {{"plan_key", "forever"}}).status, 400u);
}

TEST_F(DemoWalk, RevokingASessionRemovesItAndLogoutEndsThisOne) {
  start("active");
  sign_in();
  Answer before = call("GET", "/api/user/sessions");
  // After sign-in there are two sessions: this device first and marked current, then one other
  // from the data set.
  ASSERT_EQ(before.body.size(), 2u) << before.body;
  EXPECT_EQ(before.body[0]["is_current"], true);
  EXPECT_EQ(before.body[1]["is_current"], false);
  const auto other = before.body[1]["id"].get<std::int64_t>();

  EXPECT_EQ(call("DELETE", "/api/user/sessions/" + std::to_string(other)).status, 200u);
  Answer after = call("GET", "/api/user/sessions");
  ASSERT_EQ(after.body.size(), 1u);
  EXPECT_EQ(after.body[0]["is_current"], true);
  // Unknown ids, non-numbers, an empty id, trailing junk, a value beyond int64 and "-0" each give
  // 404, never 400 or 500.
  for (const auto* id : {"101", "abc", "", "1x", "99999999999999999999", "-0"})
    EXPECT_EQ(call("DELETE", std::string("/api/user/sessions/") + id).status, 404u) << id;

  Answer out = call("POST", "/api/auth/logout");
  EXPECT_EQ(out.status, 200u);
  // Max-Age=0 in the reply tells the client to drop the cookie; the session is ended on the server
  // too, so the old cookie now gets 401.
  EXPECT_NE(out.set_cookie.find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(call("GET", "/api/auth/me").status, 401u);
  EXPECT_EQ(call("GET", "/api/user/sessions").status, 401u);
  // A second sign-out with a dead cookie still answers.
  EXPECT_EQ(call("POST", "/api/auth/logout").status, 200u);
}

// A registration is kept in memory: a repeat of the same e-mail and the demo account's own e-mail
// are each refused with 400. A 5-character password is refused with 422. Logging in to a
// registered but unconfirmed account gives 400 with its own detail text.
TEST_F(DemoWalk, RegistrationIsRememberedButNotConfirmed) {
  start("");
  const json account = {{"email", "new@example.org"}, {"password", "secret1"}, {"ref_code", nullptr}};
  EXPECT_EQ(call("POST", "/api/auth/register", account).status, 200u);
  EXPECT_EQ(call("POST", "/api/auth/register", account).status, 400u);
  EXPECT_EQ(call("POST", "/api/auth/register", {{"email", "demo@quorvanta.example"}, {"password", "secret1"}}).status,
            400u);
  EXPECT_EQ(call("POST", "/api/auth/register", {{"email", "short@example.org"}, {"password", "12345"}}).status, 422u);
  Answer login = call("POST", "/api/auth/login", {{"email", "new@example.org"}, {"password", "secret1"}});
  EXPECT_EQ(login.status, 400u);
  EXPECT_EQ(login.body["detail"], "Подтвердите почту по ссылке из письма");
}

TEST_F(DemoWalk, BodiesThatAreNotJsonObjectsAreRefused) {
  start("");
  // Each body is sent as raw text: empty, not JSON, an array, a JSON string, or a cut-off object.
  // Each must give 422 on both routes.
  for (const auto* body : {"", "not json", "[1,2]", "\"text\"", "{\"email\":"}) {
    EXPECT_EQ(call("POST", "/api/auth/login", json(body)).status, 422u) << body;
    EXPECT_EQ(call("POST", "/api/auth/verify-device", json(body)).status, 422u) << body;
  }
  // A well-formed object with wrongly typed fields is a failed login (400), not a malformed body
  // (422).
  EXPECT_EQ(call("POST", "/api/auth/login", {{"email", 5}, {"password", nullptr}}).status, 400u);
  EXPECT_EQ(call("GET", "/api/nothing").status, 404u);
}

// Errors from create() name the problem: an unknown state together with the list of states, an
// exact message for a missing account field, and plain failure for a non-numeric payment_seconds
// or a data set that is not an object.
TEST(DemoData, UnknownStatesAndBrokenDataSetsAreNamed) {
  auto unknown = DemoAccount::create(demo_data(), "paused", "https://x", nullptr);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("unknown state \"paused\""), std::string::npos) << unknown.error();
  EXPECT_NE(unknown.error().find("no-subscription"), std::string::npos) << unknown.error();

  json broken = demo_data();
  broken["account"].erase("device_code");
  auto missing = DemoAccount::create(broken, "", "https://x", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "\"account\" has no \"device_code\"");

  broken = demo_data();
  broken["payment_seconds"] = "soon";
  ASSERT_FALSE(DemoAccount::create(broken, "", "https://x", nullptr));
  ASSERT_FALSE(DemoAccount::create(json::array(), "", "https://x", nullptr));
}

}  // namespace
}  // namespace qv::testing
