// qv-harness ended by a termination signal while connected: it stops the engine, deletes
// the engine's configuration file and exits, without waiting for a request the service
// never answers. Each test runs for both drivers (driver_under_test.hpp).
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <fstream>

#include "core_test.hpp"
#include "driver_under_test.hpp"
#include "spawned_process.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

class HarnessSignal : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!ready()) return;
    driver.install_engine(resource_dir);
    std::ofstream(root.path() / "ca.pem") << service.ca_pem();
    service.on("GET", "/api/user/subscription",
               FakeResponse::json(200, write_json(subscription_with(Json::array({server("s1", "One", good_link())})))));
    service.on("GET", "/api/payment/plans", FakeResponse::hang());
  }
  void TearDown() override { service.release_hung(); }

  SpawnedProcess start_harness(std::vector<std::string> extra_environment = {}) {
    auto environment = driver.environment();
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    return SpawnedProcess(driver.argv({"--api-base-url", service.base_url(), "--ca-file", driver.path(root.path() / "ca.pem"),
                                       "--data-dir", driver.path(data_dir), "--resource-dir", driver.path(resource_dir)}),
                          environment);
  }

  // The engine's process id as Linux sees it, once it runs.
  std::optional<int> engine_process() const {
    const auto found = processes_with_argument(driver.path(config));
    if (found.size() != 1) return std::nullopt;
    return found.front();
  }
  bool engine_gone() const {
    return eventually([&] { return processes_with_argument(driver.path(config)).empty(); });
  }

  // Connects; the answer must say connected.
  static void connect(SpawnedProcess& harness) {
    harness.write_line(R"({"id":1,"cmd":"connect_vpn"})");
    auto connected = harness.read_line(60s);
    ASSERT_TRUE(connected);
    ASSERT_EQ(read_json(*connected)->at("ok").at("state"), "connected") << *connected;
  }
  // Whether the engine is gone; one left behind is killed, so that no test leaves it running.
  bool engine_gone_else_kill(int pid) const {
    const bool gone = engine_gone();
    if (!gone) ::kill(pid, SIGKILL);
    return gone;
  }

  // The engine's own id by its start line, once it has written one.
  static std::optional<std::string> logged_engine_id() {
    std::ifstream log(engine_log_path());
    std::string event, id;
    if (std::getline(log, event, '\t') && event == "start" && std::getline(log, id, '\t')) return id;
    return std::nullopt;
  }

  FakeAccountService service;
  TempDir root;
  std::filesystem::path data_dir = root.path() / "data";
  std::filesystem::path resource_dir = root.path() / "resources";
  std::filesystem::path config = data_dir / "runtime" / "sb-config.json";
};

TEST_P(HarnessSignal, EachSignalStopsTheEngineAndEndsTheDriver) {
  for (int signal : driver.termination_signals) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    std::ofstream(engine_log_path(), std::ios::trunc);
    SpawnedProcess harness = start_harness();
    ASSERT_NO_FATAL_FAILURE(connect(harness));
    std::optional<int> pid;
    std::optional<std::string> logged;
    ASSERT_TRUE(eventually([&] { return (pid = engine_process()) && (logged = logged_engine_id()); }));
    ASSERT_TRUE(std::filesystem::exists(config));

    // A call the service never answers is still pending when the signal comes.
    const std::size_t seen = service.requests().size();
    harness.write_line(R"({"id":2,"cmd":"get_plans"})");
    ASSERT_TRUE(service.wait_for_requests(seen + 1));

    harness.signal(signal);
    EXPECT_EQ(harness.wait(60s), 128 + signal);
    EXPECT_TRUE(harness.read_remaining(60s).empty()) << "the hung call was answered";
    EXPECT_FALSE(std::filesystem::exists(config));
    EXPECT_TRUE(engine_gone_else_kill(*pid)) << "the engine is still there";
    if (driver.engine_logs_stop) {
      std::ifstream log(engine_log_path());
      std::string start, stop;
      std::getline(log, start);
      std::getline(log, stop);
      EXPECT_EQ(stop.rfind("stop\t" + *logged + "\t", 0), 0u) << stop;
    }
    service.release_hung();
  }
}

TEST_P(HarnessSignal, AReaderThatWentAwayDoesNotOrphanTheEngine) {
  std::ofstream(engine_log_path(), std::ios::trunc);
  SpawnedProcess harness = start_harness();
  harness.write_line(R"({"id":1,"cmd":"connect_vpn"})");
  auto connected = harness.read_line(60s);
  ASSERT_TRUE(connected);
  std::optional<int> pid;
  ASSERT_TRUE(eventually([&] { return (pid = engine_process()).has_value(); }));

  // The next answer goes to a pipe nobody reads; the driver must live on to its end of input.
  harness.close_output();
  harness.write_line(R"({"id":2,"cmd":"vpn_status"})");
  harness.close_input();
  EXPECT_EQ(harness.wait(60s), 0);
  EXPECT_FALSE(std::filesystem::exists(config));
  EXPECT_TRUE(engine_gone_else_kill(*pid)) << "the engine is still there";
}

// Killed outright, the driver cannot stop the engine; the system ends it all the same
// (Linux: the engine's parent-death signal; Windows: the engine's job closes with the
// driver's last handle to it).
TEST_P(HarnessSignal, TheEngineDoesNotOutliveADriverKilledOutright) {
  for (int signal : driver.fatal_signals) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    std::ofstream(engine_log_path(), std::ios::trunc);
    SpawnedProcess harness = start_harness();
    ASSERT_NO_FATAL_FAILURE(connect(harness));
    std::optional<int> pid;
    ASSERT_TRUE(eventually([&] { return (pid = engine_process()).has_value(); }));

    harness.signal(signal);
    harness.wait(60s);
    EXPECT_TRUE(engine_gone_else_kill(*pid)) << "the engine outlived the driver";
  }
}

// What the engine starts ends with it (Linux: its process group; Windows: its job): at
// disconnect and when the driver ends on a signal it catches.
TEST_P(HarnessSignal, TheEngineEndsAsAGroup) {
  const std::string marker = "qv-engine-child:" + root.path().filename().string();
  for (const bool by_signal : {false, true}) {
    const int signal = driver.termination_signals.back();
    SCOPED_TRACE(by_signal ? std::string("signal ") + ::sigabbrev_np(signal) : std::string("disconnect"));
    std::ofstream(engine_log_path(), std::ios::trunc);
    SpawnedProcess harness = start_harness({"QV_FAKE_ENGINE_CHILD=" + marker});
    harness.write_line(R"({"id":1,"cmd":"connect_vpn"})");
    auto connected = harness.read_line(60s);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(eventually([&] { return !processes_with_argument(marker).empty(); })) << "the engine started no child";

    if (by_signal) {
      harness.signal(signal);
      EXPECT_EQ(harness.wait(60s), 128 + signal);
    } else {
      harness.write_line(R"({"id":2,"cmd":"disconnect_vpn"})");
      ASSERT_TRUE(harness.read_line(60s));
    }
    const bool ended = eventually([&] { return processes_with_argument(marker).empty(); });
    EXPECT_TRUE(ended) << "the engine's child outlived it";
    if (!ended)
      for (int pid : processes_with_argument(marker)) ::kill(pid, SIGKILL);
    if (!by_signal) {
      harness.close_input();
      EXPECT_EQ(harness.wait(60s), 0);
    }
  }
}

QV_FOR_BOTH_DRIVERS(HarnessSignal);

}  // namespace
}  // namespace qv::testing
