// The setup hook and the exit handling.
#include <gtest/gtest.h>

#include <fstream>
#include <cstdlib>
#include <future>

#include "api_client/session.hpp"
#include "core_test.hpp"
#include "runtime/runtime.hpp"

namespace qv::testing {
namespace {

class AppStateTest : public CoreTest {
 protected:
  // Serves a single server s1 and waits until the log shows one running engine, so the exit tests
  // start from a live engine.
  void connect() {
    service.on("GET", "/api/user/subscription",
               FakeResponse::json(200, write_json(subscription_with(Json::array({server("s1", "One", good_link())})))));
    Answer answer = call("connect_vpn");
    ASSERT_TRUE(answer.ok) << answer.json;
    ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));
  }
};

TEST_F(AppStateTest, FirstStartHasAnEmptyJarAndAsksNothing) {
  // With no session file, resuming answers null without sending any request to the service.
  EXPECT_EQ(call("try_resume_session").json, "null");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(AppStateTest, AnUnreadableSessionFileCountsAsNone) {
  std::filesystem::create_directories(data_dir);
  // A second handle over the same data folder must set up successfully and treat the unreadable
  // file as no session.
  std::ofstream(session_file(), std::ios::binary) << "not a protected blob";
  FakeAppHandle second(data_dir, resource_dir);
  ASSERT_TRUE(setup_app(second, ApiClientOptions{service.base_url(), service.ca_pem()}));
  EXPECT_FALSE(has_session(second.app_state()->api));
}

TEST_F(AppStateTest, AClientThatCannotBeBuiltIsReportedWithItsCause) {
  FakeAppHandle second(data_dir, resource_dir);
  // A trust anchor text with no certificate makes setup fail with its full cause, and the handle
  // is left without app state.
  auto ready = setup_app(second, ApiClientOptions{service.base_url(), std::string("not a certificate")});
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error(), "failed to build http client: no usable root certificate in the trust anchors");
  EXPECT_EQ(second.app_state(), nullptr);
}

// The runtime's threads come with the first command, not with the setup hook. In a process
// of its own, where nothing has used the runtime yet.
TEST_F(AppStateTest, TheFirstCommandCreatesTheRuntimeNotTheSetupHook) {
  // The threadsafe style runs the statement in a freshly executed copy of the test binary. That
  // way no earlier test in this process has created the runtime.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::_Exit skips destructors, and all four conditions are reported through the exit code
  // alone.
  EXPECT_EXIT(
      {
        FakeAppHandle second(data_dir, resource_dir);
        const bool set_up = static_cast<bool>(setup_app(second, ApiClientOptions{service.base_url(), service.ca_pem()}));
        const bool before = runtime_created();
        const bool answered = start_call(second, "try_resume_session").get().json == "null";
        std::_Exit(set_up && !before && answered && runtime_created() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(AppStateTest, ExitStopsARunningEngineAndDeletesItsConfiguration) {
  connect();
  ASSERT_TRUE(std::filesystem::exists(config_file()));
  // Exit stops the engine and deletes its configuration.
  on_app_exit(*app);
  EXPECT_EQ(running_engines(), 0);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(AppStateTest, ExitAfterTheEngineEndedByItselfStillDeletesItsConfiguration) {
  connect();
  kill_engine();
  on_app_exit(*app);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  // Taken under the engine mutex, the same lock kill_engine uses. After exit the child handle must
  // be cleared even though the engine was already dead.
  std::lock_guard lock(state().engine.mutex);
  EXPECT_FALSE(state().engine.state.child);
}

TEST_F(AppStateTest, AConnectThatArrivesAfterTheExitStartsNoEngine) {
  // The subscription answer is held back until the program has begun to exit.
  std::promise<void> exited;
  std::shared_future<void> exit_seen = exited.get_future().share();
  const std::string body = write_json(subscription_with(Json::array({server("s1", "One", good_link())})));
  // Every request blocks until the promise is set, so the connect's subscription request is still
  // in flight when exit begins.
  service.set_handler([exit_seen, body](const FakeRequest&) {
    exit_seen.wait();
    return FakeResponse::json(200, body);
  });
  PendingCall connect = start_call("connect_vpn");
  // Exit must only start once the connect has reached the service.
  ASSERT_TRUE(eventually([&] { return service.requests().size() == 1; }));
  on_app_exit(*app);
  // Released only after on_app_exit returns. The connect then gets its servers but must fail,
  // starting no engine and writing no file.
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
