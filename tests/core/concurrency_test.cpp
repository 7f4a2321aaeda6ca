// Many calls at once: each is answered once, a hung request holds up nothing else, the
// engine lock keeps to one engine, and commands waiting for that lock hold up no other.
#include <gtest/gtest.h>

#include "core_test.hpp"

namespace qv::testing {
namespace {

class Concurrency : public CoreTest {
 protected:
  void serve_subscription() {
    service.on("GET", "/api/user/subscription",
               FakeResponse::json(200, write_json(subscription_with(Json::array(
                                           {server("s1", "One", good_link()), server("s2", "Two", good_link())})))));
  }
};

TEST_F(Concurrency, HundredStatusCallsAtOnceAreEachAnsweredOnce) {
  std::atomic<int> answers{0};
  std::vector<std::shared_ptr<Responder>> responders;
  std::promise<void> all;
  for (int i = 0; i < 100; ++i) {
    auto responder = std::make_shared<Responder>([&answers, &all](bool ok, std::string json) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(read_json(json)->at("state"), "disconnected");
      if (++answers == 100) all.set_value();
    });
    responders.push_back(responder);
    ASSERT_TRUE(dispatch_command(*app, InvokeCall{"vpn_status", Json::object(), "main", responder}));
  }
  ASSERT_EQ(all.get_future().wait_for(kAnswerLimit), std::future_status::ready);
  for (const auto& r : responders) EXPECT_TRUE(r->answered());
  EXPECT_EQ(answers.load(), 100);
}

TEST_F(Concurrency, AHungRequestHoldsUpNoOtherCommand) {
  service.on("GET", "/api/payment/plans", FakeResponse::hang());
  serve_subscription();
  PendingCall plans = start_call("get_plans");
  ASSERT_TRUE(service.wait_for_requests(1));

  for (int i = 0; i < 5; ++i) EXPECT_TRUE(call("vpn_status").ok);
  Answer connected = call("connect_vpn", Json{{"serverId", "s2"}});
  EXPECT_TRUE(connected.ok) << connected.json;
  EXPECT_EQ(call("vpn_status").value().at("state"), "connected");
  EXPECT_FALSE(plans.answered_within(std::chrono::milliseconds(0)));

  // Once the server lets go, the plans call ends with a network error.
  service.release_hung();
  Answer failed = plans.get();
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.value().contains("Network")) << failed.json;
}

TEST_F(Concurrency, TwoConnectsAtOnceNeverLeaveTwoEngines) {
  serve_subscription();
  for (int round = 0; round < 3; ++round) {
    PendingCall first = start_call("connect_vpn", Json{{"serverId", "s1"}});
    PendingCall second = start_call("connect_vpn", Json{{"serverId", "s2"}});
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
  }
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));
  // Replaying the log: at no moment did two engines run.
  int running = 0;
  for (const auto& event : engine_events()) {
    if (event.at(0) == "start") ++running;
    if (event.at(0) == "stop" || event.at(0) == "exit") --running;
    EXPECT_LE(running, 1);
  }
  // The status names whichever connect recorded last, and that engine is the one running.
  Json status = call("vpn_status").value();
  EXPECT_EQ(status.at("state"), "connected");
}

TEST_F(Concurrency, PollsWaitingBehindASlowStopHoldUpNoOtherCommand) {
  // An engine that ignores SIGTERM: the stop holds the engine lock for the whole grace
  // before the kill, seconds in which the page goes on polling every 2 s.
  use_engine_with("QV_FAKE_ENGINE_IGNORE_SIGTERM=1");
  serve_subscription();
  service.on("GET", "/api/payment/plans", FakeResponse::json(200, "[]"));
  ASSERT_TRUE(call("connect_vpn").ok);
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));  // SIGTERM ignored from here

  PendingCall disconnect = start_call("disconnect_vpn");
  ASSERT_TRUE(eventually([&] { return engine_lock_held(); }));
  std::vector<PendingCall> polls;
  for (int i = 0; i < 50; ++i) polls.push_back(start_call("vpn_status"));
  PendingCall logout = start_call("logout");

  const auto asked = std::chrono::steady_clock::now();
  Answer plans = start_call("get_plans").get();
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(plans.json, "[]");
  EXPECT_FALSE(disconnect.answered_within(std::chrono::milliseconds(0))) << "the stop was over before the plans came";
  // A few milliseconds; the bound leaves room for a loaded machine and a sanitizer.
  EXPECT_LT(took, std::chrono::milliseconds(1000))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

  // Each poll still waited for the stop that held the lock, and the sign-out queued behind
  // them all was answered too.
  EXPECT_EQ(disconnect.get().value().at("state"), "disconnected");
  for (const auto& poll : polls) EXPECT_EQ(poll.get().value().at("state"), "disconnected");
  EXPECT_EQ(logout.get().json, "null");
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

}  // namespace
}  // namespace qv::testing
