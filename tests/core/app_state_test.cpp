// The setup hook and the exit handling.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "api_client/session.hpp"
#include "core_test.hpp"

namespace qv::testing {
namespace {

class AppStateTest : public CoreTest {
 protected:
  void connect() {
    service.on("GET", "/api/user/subscription",
               FakeResponse::json(200, write_json(subscription_with(Json::array({server("s1", "One", good_link())})))));
    Answer answer = call("connect_vpn");
    ASSERT_TRUE(answer.ok) << answer.json;
    ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));
  }
};

TEST_F(AppStateTest, FirstStartHasAnEmptyJarAndAsksNothing) {
  EXPECT_EQ(call("try_resume_session").json, "null");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(AppStateTest, AnUnreadableSessionFileCountsAsNone) {
  std::filesystem::create_directories(data_dir);
  std::ofstream(session_file(), std::ios::binary) << "not a protected blob";
  FakeAppHandle second(data_dir, resource_dir);
  ASSERT_TRUE(setup_app(second, ApiClientOptions{service.base_url(), service.ca_pem()}));
  EXPECT_FALSE(has_session(second.app_state()->api));
}

TEST_F(AppStateTest, ExitStopsARunningEngineAndDeletesItsConfiguration) {
  connect();
  ASSERT_TRUE(std::filesystem::exists(config_file()));
  on_app_exit(*app);
  EXPECT_EQ(running_engines(), 0);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(AppStateTest, ExitAfterTheEngineEndedByItselfStillDeletesItsConfiguration) {
  connect();
  kill_engine();
  on_app_exit(*app);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  std::lock_guard lock(state().engine.mutex);
  EXPECT_FALSE(state().engine.state.child);
}

TEST_F(AppStateTest, AConnectThatArrivesAfterTheExitStartsNoEngine) {
  // The subscription answer is held back until the program has begun to exit.
  std::promise<void> exited;
  std::shared_future<void> exit_seen = exited.get_future().share();
  const std::string body = write_json(subscription_with(Json::array({server("s1", "One", good_link())})));
  service.set_handler([exit_seen, body](const FakeRequest&) {
    exit_seen.wait();
    return FakeResponse::json(200, body);
  });
  PendingCall connect = start_call("connect_vpn");
  ASSERT_TRUE(eventually([&] { return service.requests().size() == 1; }));
  on_app_exit(*app);
  exited.set_value();
  EXPECT_FALSE(connect.get().ok);
  EXPECT_EQ(running_engines(), 0);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(AppStateTest, ExitWithNothingRunningDoesNothing) {
  on_app_exit(*app);
  EXPECT_EQ(call("vpn_status").json,
            R"({"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null})");
}

}  // namespace
}  // namespace qv::testing
