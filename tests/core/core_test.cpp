/*
 * Implements the CoreTest fixture and its builders. Each test gets a temporary data folder and
 * resource folder, the test engine copied in as binaries/sing-box, an emptied engine log, and a
 * handle set up against the fake account service. Calls go through dispatch_command with a
 * responder that fulfils a shared promise. Each PendingCall is also kept, so TearDown can wait for
 * every one of them before on_app_exit. Engine state comes from the log named by
 * QV_FAKE_ENGINE_LOG, where start lines are counted against stop and exit lines.
 */
#include "core_test.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "commands/command_table.hpp"
#include "platform/process.hpp"
#include "platform/testing/process_probe.hpp"

namespace qv::testing {

Json Answer::value() const {
  auto parsed = read_json(json);
  // A non-JSON answer fails the test but still returns a null Json, so the caller can go on.
  if (!parsed) ADD_FAILURE() << "answer is not JSON: " << json;
  return parsed ? std::move(*parsed) : Json();
}

bool PendingCall::answered_within(std::chrono::milliseconds limit) const {
  return answer_.wait_for(limit) == std::future_status::ready;
}

Answer PendingCall::get() const {
  if (!answered_within(kAnswerLimit)) {
    ADD_FAILURE() << "call not answered within " << kAnswerLimit.count() << " s";
    // The marker is itself a JSON string, so value() on it parses instead of adding a second
    // failure.
    return {false, "\"<no answer>\""};
  }
  // A shared future may be read many times, so TearDown can get calls that a test already read.
  return answer_.get();
}

std::filesystem::path engine_log_path() {
  const char* path = std::getenv("QV_FAKE_ENGINE_LOG");
  return path != nullptr ? path : "";
}

// root is declared before data_dir and resource_dir, so it is built first and its path is valid
// here.
CoreTest::CoreTest() : data_dir(root.path() / "data"), resource_dir(root.path() / "resources") {}

void CoreTest::SetUp() {
  std::filesystem::create_directories(resource_dir / "binaries");
  std::filesystem::copy_file(QV_FAKE_ENGINE, resource_dir / "binaries" / "sing-box");
  // Truncating the log makes running_engines count only this test's engines.
  std::ofstream(engine_log_path(), std::ios::trunc);
  app = std::make_unique<FakeAppHandle>(data_dir, resource_dir);
  ApiClientOptions options{service.base_url(), service.ca_pem()};
  auto ready = setup_app(*app, options);
  ASSERT_TRUE(ready) << ready.error();
}

void CoreTest::TearDown() {
  // Every task must be done with the handle and the state before they go.
  service.release_hung();
  // Every call ever started is awaited, including ones already read, before the handle and state
  // go away.
  for (const auto& pending : calls_) (void)pending.get();
  if (app) on_app_exit(*app);
}

PendingCall CoreTest::start_call(std::string command, Json args) {
  return start_call(*app, std::move(command), std::move(args));
}

PendingCall CoreTest::start_call(AppHandle& handle, std::string command, Json args) {
  // The promise sits in a shared_ptr owned by the responder, so it outlives this frame until the
  // answer comes.
  auto promise = std::make_shared<std::promise<Answer>>();
  PendingCall pending(promise->get_future().share());
  auto responder = std::make_shared<Responder>(
      [promise](bool ok, std::string json) { promise->set_value(Answer{ok, std::move(json)}); });
  dispatch_command(handle, InvokeCall{command, std::move(args), "main", responder});
  // Recorded so TearDown waits for it.
  calls_.push_back(pending);
  return pending;
}

Answer CoreTest::call(std::string command, Json args) { return start_call(std::move(command), std::move(args)).get(); }

AppState& CoreTest::state() { return *app->app_state(); }

std::filesystem::path CoreTest::session_file() const { return data_dir / "session.bin"; }

std::filesystem::path CoreTest::config_file() const { return data_dir / "runtime" / "sb-config.json"; }

std::vector<std::vector<std::string>> CoreTest::engine_events() const {
  std::vector<std::vector<std::string>> events;
  std::ifstream log(engine_log_path());
  std::string line;
  while (std::getline(log, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    events.push_back(std::move(fields));
  }
  return events;
}

int CoreTest::running_engines() const {
  int running = 0;
  for (const auto& event : engine_events()) {
    if (event.at(0) == "start") ++running;
    // For example, the lines start, start, stop give 1.
    if (event.at(0) == "stop" || event.at(0) == "exit") --running;
  }
  return running;
}

void CoreTest::kill_engine() {
  // Holding the lock keeps the child handle from changing between the check and the kill.
  std::lock_guard lock(state().engine.mutex);
  ASSERT_TRUE(state().engine.state.child) << "no engine to kill";
  ASSERT_TRUE(kill_from_outside(*state().engine.state.child));
}

void CoreTest::use_engine_with(const std::string& setting) {
  const auto engine = resource_dir / "binaries" / "sing-box";
  std::filesystem::remove(engine);
  // The old file is removed and replaced with a shell script. The script sets the variable only
  // for the engine it execs and passes all arguments on through "$@".
  std::ofstream(engine) << "#!/bin/sh\n" << setting << " exec '" << QV_FAKE_ENGINE << "' \"$@\"\n";
  // owner_all makes the script executable, which the core needs to start it.
  std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
}

bool CoreTest::engine_lock_held() {
  // A failed try_lock means another thread holds the lock. A successful one is released at once.
  if (!state().engine.mutex.try_lock()) return true;
  state().engine.mutex.unlock();
  return false;
}

std::string unreachable_base_url() {
  // A port that was just free: binding and closing it leaves nothing listening there.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // sin_port stays zero, so bind picks a free port on loopback, and getsockname reads it back
  // before the socket is closed.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

Json subscription_with(Json servers, bool has_subscription, bool frozen) {
  return Json{{"has_subscription", has_subscription},
              {"frozen", frozen},
              {"status", "active"},
              {"subscription_url", "https://sub.example/u/1"},
              {"vless_link", good_link()},
              {"servers", std::move(servers)}};
}

// Every server has the same host field, so only the link decides which address the engine is
// configured for.
Json server(std::string id, std::string name, std::string link) {
  return Json{{"name", std::move(name)}, {"flag", "NL"},          {"city", "Amsterdam"},
              {"protocol", "vless"},     {"tag", "main"},         {"host", "198.51.100.7"},
              {"port", 443},             {"link", std::move(link)}, {"server_id", std::move(id)}};
}

std::string good_link(const std::string& host) {
  return "vless://5b1c1f86-3c0e-4e2b-9d0b-2f6f6c1f0a11@" + host +
         ":443?security=reality&pbk=pubkey&sid=ab12&sni=www.example.org#Node";
}

Json user_json(std::int64_t id, std::string email) {
  return Json{{"id", id},
              {"email", std::move(email)},
              {"is_verified", true},
              {"marzban_username", nullptr},
              {"created_at", "2026-01-02T03:04:05Z"}};
}

// Built by hand in user_json's field order, with the email escaped by append_json_string, so it
// can be compared with the core's output as text.
std::string user_text(std::int64_t id, std::string email) {
  std::string text = "{\"id\":" + std::to_string(id) + ",\"email\":";
  append_json_string(text, email);
  return text + ",\"is_verified\":true,\"marzban_username\":null,\"created_at\":\"2026-01-02T03:04:05Z\"}";
}

}  // namespace qv::testing
