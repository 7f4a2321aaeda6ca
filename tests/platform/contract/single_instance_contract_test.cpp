// What every back end's single-instance guard must do. A second start runs on a thread of
// the test while the test's own thread runs the UI loop that delivers the hand-over.
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/handover_text.hpp"
#include "platform/testing/ui_loop.hpp"
#include "platform/testing/user_sandbox.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Role = SingleInstance::Role;
using testing::pump_ui_until;

class SingleInstanceContract : public ::testing::Test {
 protected:
  // A second start of `message` on a thread of its own; the UI loop runs until it is back.
  Role second_start(const Handover& message) {
    auto second = std::async(std::launch::async, [&] {
      SingleInstance instance;
      return instance.start(user.identifier(), message);
    });
    EXPECT_TRUE(pump_ui_until([&] { return second.wait_for(0s) == std::future_status::ready; }));
    auto role = second.get();
    EXPECT_TRUE(role) << role.error();
    return role ? *role : Role::Ordinary;
  }

  testing::UserSandbox user;
};

TEST_F(SingleInstanceContract, SecondStartHandsOverAndWaitsUntilItWasHandled) {
  SingleInstance first;
  auto role = first.start(user.identifier(), {"/first", {"/p"}});
  ASSERT_TRUE(role) << role.error();
  ASSERT_EQ(*role, Role::First);

  std::vector<Handover> received;
  std::atomic<bool> handled{false};
  const auto ui_thread = std::this_thread::get_id();
  ASSERT_TRUE(first.listen([&](Handover handover) {
    EXPECT_EQ(std::this_thread::get_id(), ui_thread);
    std::this_thread::sleep_for(200ms);
    received.push_back(std::move(handover));
    handled = true;
  }));

  std::atomic<bool> handled_when_back{false};
  auto second = std::async(std::launch::async, [&] {
    SingleInstance instance;
    auto r = instance.start(user.identifier(), {"/work", {"/p", "quorvanta://payment/done", "a|b"}});
    handled_when_back = handled.load();
    return r;
  });
  ASSERT_TRUE(pump_ui_until([&] { return second.wait_for(0s) == std::future_status::ready; }));
  auto second_role = second.get();
  ASSERT_TRUE(second_role) << second_role.error();
  EXPECT_EQ(*second_role, Role::HandedOver);
  EXPECT_TRUE(handled_when_back);  // it came back only after the running instance handled it

  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, "/work");
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"/p", "quorvanta://payment/done", "a", "b"}));

  // Each later start is delivered once, in turn.
  EXPECT_EQ(second_start({"/w2", {"/p", "x"}}), Role::HandedOver);
  EXPECT_EQ(second_start({"/w3", {"/p"}}), Role::HandedOver);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[1].cwd, "/w2");
  EXPECT_EQ(received[2].cwd, "/w3");
}

// A message too large to take is the running instance's to refuse: the second start does
// not go on to run beside it, and the instance keeps listening.
TEST_F(SingleInstanceContract, AMessageTooLargeToTakeIsRefusedByTheRunningInstance) {
  SingleInstance first;
  auto role = first.start(user.identifier(), {"/first", {"/p"}});
  ASSERT_TRUE(role) << role.error();
  ASSERT_EQ(*role, Role::First);
  std::vector<Handover> received;
  ASSERT_TRUE(first.listen([&](Handover handover) { received.push_back(std::move(handover)); }));

  EXPECT_EQ(second_start({"/work", {"/p", std::string(kMaxHandoverBytes, 'x')}}), Role::HandedOver);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(second_start({"/w2", {"/p"}}), Role::HandedOver);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, "/w2");
}

TEST_F(SingleInstanceContract, BeforeTheFirstListensASecondStartIsOrdinary) {
  SingleInstance first;
  ASSERT_EQ(first.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
  {
    SingleInstance early;
    auto role = early.start(user.identifier(), {"/w", {"/p"}});
    ASSERT_TRUE(role) << role.error();
    EXPECT_EQ(*role, Role::Ordinary);
    EXPECT_FALSE(early.listen([](Handover) {}));  // an ordinary instance has no endpoint
  }

  int calls = 0;
  ASSERT_TRUE(first.listen([&](Handover) { ++calls; }));
  EXPECT_EQ(second_start({"/w", {"/p"}}), Role::HandedOver);
  EXPECT_EQ(calls, 1);
}

TEST_F(SingleInstanceContract, ReleasingLetsTheNextStartBeFirst) {
  {
    SingleInstance first;
    ASSERT_EQ(first.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
    ASSERT_TRUE(first.listen([](Handover) { ADD_FAILURE() << "delivered after release"; }));
    first.release();
    first.release();  // a second call does nothing

    SingleInstance next;
    ASSERT_EQ(next.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
  }
  // Destroying the first releases it as well.
  SingleInstance again;
  ASSERT_EQ(again.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
}

TEST_F(SingleInstanceContract, TheCallbackMayRelease) {
  SingleInstance first;
  ASSERT_EQ(first.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
  int calls = 0;
  ASSERT_TRUE(first.listen([&](Handover) {
    ++calls;
    first.release();
  }));
  EXPECT_EQ(second_start({"/w", {"/p"}}), Role::HandedOver);
  EXPECT_EQ(calls, 1);

  SingleInstance next;
  EXPECT_EQ(next.start(user.identifier(), {"/w", {"/p"}}).value(), Role::First);
}

}  // namespace
}  // namespace qv
