// What one answer of the service may cost the driver: answers made to cost the most memory
// (a body past its cap, a body of empty objects past the values' bound, the most values a
// document may hold), alone and four at once, never take the driver more than 256 MB above
// its idle size. Measured as the peak resident size (VmHWM) after each, reset before each.
// Each test runs for both drivers (driver_under_test.hpp).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "api_client/http_answer.hpp"
#include "core_test.hpp"
#include "driver_under_test.hpp"
#include "spawned_process.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1u << 20;
constexpr std::size_t kAllowedAboveIdle = 256 * kMiB;

// `count` copies of `element`, comma separated, inside `open` and `close`.
std::string repeated(const std::string& open, const std::string& element, std::size_t count, const std::string& close) {
  std::string text;
  text.reserve(open.size() + count * (element.size() + 1) + close.size());
  text += open;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ',';
    text += element;
  }
  return text + close;
}

// A field of /proc/<pid>/status in bytes (the kernel gives kB); 0 when the process is gone.
std::size_t status_bytes(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

class AnswerMemory : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!ready()) return;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's shadow memory would be counted as the driver's";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory would be counted as the driver's";
#endif
#endif
    std::ofstream(root.path() / "ca.pem") << service.ca_pem();
    // 32 MiB of empty objects as servers: past the body's cap.
    const std::string open = R"({"has_subscription":true,"servers":[)";
    service.on("GET", "/api/user/subscription",
               FakeResponse::json(200, repeated(open, "{}", (32 * kMiB - open.size() - 1) / 3, "]}")));
    // Just under the body's cap, empty objects: past the values' bound.
    service.on("GET", "/api/payment/plans", FakeResponse::json(200, repeated("[", "{}", (kMaxAnswerBody - 2) / 3, "]")));
    // The most values a document may hold, each an object holding an object.
    service.on("GET", "/api/user/sessions",
               FakeResponse::json(200, repeated("[", R"({"a":{}})", (kMaxJsonValues - 1) / 2, "]")));
    service.on("GET", "/api/payment/status/p", FakeResponse::json(200, R"({"status":"pending"})"));
  }

  // The driver's processes as Linux sees them (under Wine, the launcher too).
  std::vector<int> driver_processes() const { return processes_with_argument(driver.path(data_dir)); }

  // Sends `calls` calls of `command` at once and waits for every answer; the answers' error
  // kinds and the most any of the driver's processes grew above `idle` meanwhile.
  std::pair<std::set<std::string>, std::size_t> peak_of(SpawnedProcess& harness, const std::string& command, int calls,
                                                        const std::map<int, std::size_t>& idle) {
    for (const auto& [pid, rss] : idle) std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    for (int i = 0; i < calls; ++i) harness.write_line(R"({"id":)" + std::to_string(i) + R"(,"cmd":")" + command + "\"}");
    std::set<std::string> outcomes;
    for (int i = 0; i < calls; ++i) {
      auto line = harness.read_line(120s);
      if (!line) {
        ADD_FAILURE() << command << ": no answer";
        break;
      }
      auto answer = read_json(*line);
      outcomes.insert(answer && answer->contains("err") ? write_json(answer->at("err")).substr(0, 60) : *line);
    }
    std::size_t above = 0;
    for (const auto& [pid, rss] : idle) {
      const std::size_t peak = status_bytes(pid, "VmHWM");
      if (peak > rss) above = std::max(above, peak - rss);
    }
    return {outcomes, above};
  }

  FakeAccountService service;
  TempDir root;
  std::filesystem::path data_dir = root.path() / "data";
  std::filesystem::path resource_dir = root.path() / "resources";
};

TEST_P(AnswerMemory, NoAnswerAloneOrFourAtOnceTakesMoreThan256MBAboveIdle) {
  SpawnedProcess harness(driver.argv({"--api-base-url", service.base_url(), "--ca-file", driver.path(root.path() / "ca.pem"),
                                      "--data-dir", driver.path(data_dir), "--resource-dir", driver.path(resource_dir)}),
                         driver.environment());
  // Idle: the runtime, a connection and its TLS session are up.
  for (int i = 0; i < 4; ++i) harness.write_line(R"({"id":0,"cmd":"get_payment_status","args":{"paymentId":"p"}})");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(harness.read_line(60s)) << "no answer to the idle calls";
  std::map<int, std::size_t> idle;
  for (int pid : driver_processes()) idle[pid] = status_bytes(pid, "VmRSS");
  ASSERT_FALSE(idle.empty());

  struct Case {
    const char* command;
    std::string outcome;
  } cases[] = {
      {"get_subscription", R"({"Decode":"missing field `has_subscription`"})"},
      {"get_plans", R"({"Decode":"invalid type: map, expected a sequence"})"},
      {"get_sessions", R"({"Decode":"missing field `id`"})"},
  };
  for (const auto& c : cases) {
    for (int calls : {1, 4}) {
      auto [outcomes, above] = peak_of(harness, c.command, calls, idle);
      EXPECT_EQ(outcomes, std::set<std::string>{c.outcome}) << c.command;
      EXPECT_LE(above, kAllowedAboveIdle) << c.command << " x" << calls << ": " << above / kMiB << " MiB above idle";
      std::cerr << c.command << " x" << calls << ": peak " << above / kMiB << " MiB above idle\n";
    }
  }
  harness.close_input();
  EXPECT_EQ(harness.wait(60s), 0);
}

QV_FOR_BOTH_DRIVERS(AnswerMemory);

}  // namespace
}  // namespace qv::testing
