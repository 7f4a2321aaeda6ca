// The single-instance facility of the shell: a second start hands its arguments and
// working folder to the running instance, whose callback hears them on the main thread.
#include "shell/single_instance_guard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/testing/ui_loop.hpp"
#include "platform/testing/user_sandbox.hpp"

namespace qv::shell {
namespace {

using namespace std::chrono_literals;
using Role = SingleInstance::Role;

struct Heard {
  std::vector<std::string> args;
  std::string cwd;
  std::thread::id thread;
};

TEST(SingleInstanceGuard, SecondStartIsHeardWithItsArgumentsAndWorkingFolder) {
  testing::UserSandbox user;
  std::vector<Heard> heard;
  SingleInstanceGuard running(
      [&](std::vector<std::string> args, std::string cwd) { heard.push_back({args, cwd, std::this_thread::get_id()}); });
  ASSERT_EQ(running.setup(user.identifier(), {"/opt/qv/quorvanta-vpn"}).value(), Role::First);

  auto second = std::async(std::launch::async, [&] {
    SingleInstanceGuard guard([](std::vector<std::string>, std::string) { ADD_FAILURE() << "a second start hears nothing"; });
    return guard.setup(user.identifier(), {"/opt/qv/quorvanta-vpn", "quorvanta://payment/done"});
  });
  ASSERT_TRUE(testing::pump_ui_until([&] { return second.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(second.get().value(), Role::HandedOver);

  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].args, (std::vector<std::string>{"/opt/qv/quorvanta-vpn", "quorvanta://payment/done"}));
  EXPECT_TRUE(std::filesystem::equivalent(heard[0].cwd, std::filesystem::current_path())) << heard[0].cwd;
  EXPECT_EQ(heard[0].thread, std::this_thread::get_id());

  // Released at exit: the next start is the first again.
  running.release();
  SingleInstanceGuard next([](std::vector<std::string>, std::string) {});
  EXPECT_EQ(next.setup(user.identifier(), {"/p"}).value(), Role::First);
}

}  // namespace
}  // namespace qv::shell
