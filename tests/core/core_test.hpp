#pragma once
// A fixture for tests that drive the core as the shell does: the real setup hook against
// the stand-in account service, the stand-in engine as "binaries/sing-box" of the resource
// folder, and calls made through dispatch_command.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_account_service.hpp"
#include "fake_app_handle.hpp"
#include "json/json.hpp"
#include "core/app_state.hpp"
#include "commands/command_table.hpp"

#include "support/eventually.hpp"

namespace qv::testing {

// How long a test waits for any one answer before it fails; generous for a loaded CI.
inline constexpr std::chrono::seconds kAnswerLimit{60};

struct Answer {
  bool ok = false;
  std::string json;  // the result or the error value, as the page would receive it
  Json value() const;
};

// A call in flight: its answer, once given.
class PendingCall {
 public:
  explicit PendingCall(std::shared_future<Answer> answer) : answer_(std::move(answer)) {}
  bool answered_within(std::chrono::milliseconds limit) const;
  // Waits up to kAnswerLimit; a call without an answer fails the test.
  Answer get() const;

 private:
  std::shared_future<Answer> answer_;
};

// The file the stand-in engine logs its start and stop lines to (set for the process).
std::filesystem::path engine_log_path();

// An https origin on 127.0.0.1 where nothing listens.
std::string unreachable_base_url();

// A subscription answer with the given servers.
Json subscription_with(Json servers, bool has_subscription = true, bool frozen = false);
Json server(std::string id, std::string name, std::string link);
// A link the engine start accepts.
std::string good_link(const std::string& host = "198.51.100.7");
// A user record as the service sends it, and as the core writes it back.
Json user_json(std::int64_t id = 7, std::string email = "a@example.org");
std::string user_text(std::int64_t id = 7, std::string email = "a@example.org");

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  void SetUp() override;
  void TearDown() override;

  // Dispatches as the shell does.
  PendingCall start_call(std::string command, Json args = Json::object());
  // The same through another application handle (which must outlive the call).
  PendingCall start_call(AppHandle& handle, std::string command, Json args = Json::object());
  Answer call(std::string command, Json args = Json::object());

  AppState& state();
  std::filesystem::path session_file() const;
  std::filesystem::path config_file() const;
  // Lines of the engine log, each split at tabs.
  std::vector<std::vector<std::string>> engine_events() const;
  // Number of engines started and not yet stopped, by the log.
  int running_engines() const;
  // Kills the running engine from outside, as a crash would.
  void kill_engine();
  // From now on the engine is the stand-in started with `setting` ("NAME=value", one of its
  // switches) in its environment; the test process's own environment stays as it is.
  void use_engine_with(const std::string& setting);
  // Whether some command holds the engine lock at this moment.
  bool engine_lock_held();

  FakeAccountService service;
  TempDir root;
  std::filesystem::path data_dir;
  std::filesystem::path resource_dir;
  std::unique_ptr<FakeAppHandle> app;

 private:
  std::vector<PendingCall> calls_;
};

}  // namespace qv::testing
