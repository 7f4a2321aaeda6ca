// qv-harness ended by a termination signal while connected: it stops the engine, deletes
// the engine's configuration file and exits, without waiting for a request the service
// never answers.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core_test.hpp"
#include "spawned_process.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

class HarnessSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(resource_dir / "binaries");
    std::filesystem::copy_file(QV_FAKE_ENGINE, resource_dir / "binaries" / "sing-box");
    std::ofstream(root.path() / "ca.pem") << service.ca_pem();
    service.on("GET", "/api/user/subscription",
               FakeResponse::json(200, write_json(subscription_with(Json::array({server("s1", "One", good_link())})))));
    service.on("GET", "/api/payment/plans", FakeResponse::hang());
  }
  void TearDown() override { service.release_hung(); }

  SpawnedProcess start_harness() {
    return SpawnedProcess({QV_HARNESS, "--api-base-url", service.base_url(), "--ca-file",
                           (root.path() / "ca.pem").string(), "--data-dir", data_dir.string(), "--resource-dir",
                           resource_dir.string()});
  }

  // The engine's pid by its start line, once it has written one.
  static std::optional<int> engine_pid() {
    std::ifstream log(engine_log_path());
    std::string event, pid;
    if (std::getline(log, event, '\t') && event == "start" && std::getline(log, pid, '\t')) return std::stoi(pid);
    return std::nullopt;
  }

  FakeAccountService service;
  TempDir root;
  std::filesystem::path data_dir = root.path() / "data";
  std::filesystem::path resource_dir = root.path() / "resources";
};

TEST_F(HarnessSignal, EachSignalStopsTheEngineAndEndsTheDriver) {
  const auto config = data_dir / "runtime" / "sb-config.json";
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    std::ofstream(engine_log_path(), std::ios::trunc);
    SpawnedProcess harness = start_harness();
    harness.write_line(R"({"id":1,"cmd":"connect_vpn"})");
    auto connected = harness.read_line(60s);
    ASSERT_TRUE(connected);
    ASSERT_EQ(read_json(*connected)->at("ok").at("state"), "connected") << *connected;
    std::optional<int> pid;
    ASSERT_TRUE(eventually([&] { return (pid = engine_pid()).has_value(); }));
    ASSERT_TRUE(std::filesystem::exists(config));

    // A call the service never answers is still pending when the signal comes.
    const std::size_t seen = service.requests().size();
    harness.write_line(R"({"id":2,"cmd":"get_plans"})");
    ASSERT_TRUE(service.wait_for_requests(seen + 1));

    harness.signal(signal);
    EXPECT_EQ(harness.wait(60s), 128 + signal);
    EXPECT_TRUE(harness.read_remaining(60s).empty()) << "the hung call was answered";
    EXPECT_FALSE(std::filesystem::exists(config));
    const bool engine_gone = ::kill(*pid, 0) == -1 && errno == ESRCH;
    EXPECT_TRUE(engine_gone) << "the engine is still there";
    if (!engine_gone) ::kill(*pid, SIGKILL);
    std::ifstream log(engine_log_path());
    std::string start, stop;
    std::getline(log, start);
    std::getline(log, stop);
    EXPECT_EQ(stop.rfind("stop\t" + std::to_string(*pid) + "\t", 0), 0u) << stop;
    service.release_hung();
  }
}

TEST_F(HarnessSignal, AReaderThatWentAwayDoesNotOrphanTheEngine) {
  std::ofstream(engine_log_path(), std::ios::trunc);
  SpawnedProcess harness = start_harness();
  harness.write_line(R"({"id":1,"cmd":"connect_vpn"})");
  auto connected = harness.read_line(60s);
  ASSERT_TRUE(connected);
  std::optional<int> pid;
  ASSERT_TRUE(eventually([&] { return (pid = engine_pid()).has_value(); }));

  // The next answer goes to a pipe nobody reads; the driver must live on to its end of input.
  harness.close_output();
  harness.write_line(R"({"id":2,"cmd":"vpn_status"})");
  harness.close_input();
  EXPECT_EQ(harness.wait(60s), 0);
  EXPECT_FALSE(std::filesystem::exists(data_dir / "runtime" / "sb-config.json"));
  const bool engine_gone = ::kill(*pid, 0) == -1 && errno == ESRCH;
  EXPECT_TRUE(engine_gone) << "the engine is still there";
  if (!engine_gone) ::kill(*pid, SIGKILL);
}

}  // namespace
}  // namespace qv::testing
