// qv-harness as a process, against qv-fake-account-service as a process and the stand-in
// engine: the driver's line protocol, a session across a restart, the engine's end and the
// end of input. Each test runs for both drivers (driver_under_test.hpp).
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core_test.hpp"
#include "driver_under_test.hpp"
#include "harness/usage.hpp"
#include "spawned_process.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

// kUserText is the same user as text; answers are compared as text, so the key order written here
// is the order the driver must echo.
const Json kUser = Json::parse(
    R"({"id":7,"email":"a@example.org","is_verified":true,"marzban_username":"u7","created_at":"2026-01-02T03:04:05Z"})");
const std::string kUserText =
    R"({"id":7,"email":"a@example.org","is_verified":true,"marzban_username":"u7","created_at":"2026-01-02T03:04:05Z"})";

// A scripted reply: status 200 with `body`, plus extra headers given as [name, value] pairs.
Json route(const char* method, std::string path, Json body, Json headers = Json::array()) {
  return Json{{"method", method}, {"path", std::move(path)}, {"status", 200}, {"body", std::move(body)}, {"headers", std::move(headers)}};
}

// Each test gets its own service process driven by a routes script, its own data and resource
// folders, and the engine installed.
class HarnessProcess : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!ready()) return;
    // The engine must be in resource_dir/binaries before any connect;
    // FindsTheEngineInTheFallbackFolder moves it out afterwards.
    driver.install_engine(resource_dir);
    // Empties the engine log, so a test reads only its own engine's start and stop lines.
    std::ofstream(engine_log_path(), std::ios::trunc);

    // DrivesEveryCommand expects the driver's answer to carry this subscription URL and the
    // server's link as empty strings.
    Json subscription{{"has_subscription", true},
                      {"subscription_url", "https://sub.example/u/7"},
                      {"servers", Json::array({server("nl-1", "Амстердам", good_link())})}};
    // Only verify-device sets a cookie, and that cookie is what lets a later try_resume_session
    // return the user. The "hang" route never answers, which keeps each of its requests open.
    Json routes = Json::array({
        route("POST", "/api/auth/register", Json::object()),
        route("POST", "/api/auth/resend-code", Json::object()),
        route("POST", "/api/auth/login", Json{{"requires_device_verification", true}, {"email", "a@example.org"}}),
        route("POST", "/api/auth/verify-device", Json{{"user", kUser}},
              Json::array({Json::array({"set-cookie", "sid=abc; Path=/; Max-Age=3600"})})),
        route("GET", "/api/auth/me", kUser),
        route("POST", "/api/auth/logout", Json::object()),
        route("GET", "/api/user/sessions",
              Json::array({Json{{"id", 3}, {"device_name", "PC"}, {"ip_address", "10.0.0.1"}, {"last_seen", "l"},
                                {"created_at", "c"}, {"is_current", true}}})),
        route("DELETE", "/api/user/sessions/3", Json::object()),
        route("GET", "/api/payment/plans",
              Json::array({Json{{"key", "m1"}, {"name", "Месяц"}, {"price", 299}, {"old_price", 399}, {"days", 30},
                                {"trial", false}}})),
        route("GET", "/api/user/subscription", subscription),
        route("POST", "/api/payment/create", Json{{"payment_id", "p1"}, {"confirmation_url", "https://pay.example/p1"}}),
        route("GET", "/api/payment/status/p1", Json{{"status", "succeeded"}, {"plan_key", "m1"}}),
        Json{{"method", "GET"}, {"path", "/api/payment/status/hang"}, {"hang", true}},
    });
    std::ofstream(root.path() / "routes.json") << write_json(Json{{"routes", routes}});

    // The service reads the routes file, writes its authority to ca.pem and prints its base URL as
    // its first line; every driver is then given that ca.pem.
    service = std::make_unique<SpawnedProcess>(std::vector<std::string>{
        QV_FAKE_SERVICE, "--script", (root.path() / "routes.json").string(), "--ca-out", (root.path() / "ca.pem").string()});
    auto url = service->read_line(60s);
    ASSERT_TRUE(url) << "the stand-in service did not start";
    base_url = *url;
  }

  // TearDown also runs after a skipped SetUp, when no service was started, hence the null check.
  void TearDown() override {
    if (service) {
      service->signal(SIGTERM);
      (void)service->wait(60s);
    }
  }

  // `launcher`: a program that starts the driver, before its command line.
  std::unique_ptr<SpawnedProcess> start_harness(std::vector<std::string> extra = {},
                                                std::vector<std::string> launcher = {}) {
    // Paths go through driver.path for Wine; base_url is passed as the service printed it.
    std::vector<std::string> args{"--api-base-url", base_url,
                                  "--ca-file",      driver.path(root.path() / "ca.pem"),
                                  "--data-dir",     driver.path(data_dir),
                                  "--resource-dir", driver.path(resource_dir)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto argv = driver.argv(args);
    // The launcher goes in front of the whole driver command, including Wine's runner when there
    // is one.
    argv.insert(argv.begin(), launcher.begin(), launcher.end());
    return std::make_unique<SpawnedProcess>(argv, driver.environment());
  }

  // The stand-in engines running for this test's configuration file.
  std::vector<int> engines() const { return processes_with_argument(driver.path(config)); }

  // Sends one line and reads the one line it is answered with.
  static std::string exchange(SpawnedProcess& harness, const std::string& line) {
    // Expects exactly one line per call; create_payment writes an extra line first and is
    // therefore read by hand.
    harness.write_line(line);
    auto answer = harness.read_line(60s);
    return answer ? *answer : "<no answer>";
  }

  TempDir root;
  // Not ASCII, and with a space: the arguments, the paths and the engine's command line carry both.
  std::filesystem::path data_dir = root.path() / "данные пользователя";
  std::filesystem::path resource_dir = root.path() / "resources";
  // The file the driver writes for the engine; the tests expect it while connected and gone after
  // a stop.
  std::filesystem::path config = data_dir / "runtime" / "sb-config.json";
  std::unique_ptr<SpawnedProcess> service;
  std::string base_url;
};

TEST_P(HarnessProcess, DrivesEveryCommand) {
  auto harness = start_harness();
  auto& h = *harness;
  // Before any sign-in there is no session to resume, so the answer is null.
  EXPECT_EQ(exchange(h, R"({"id":1,"cmd":"try_resume_session"})"), R"({"id":1,"ok":null})");
  EXPECT_EQ(exchange(h, R"({"id":2,"cmd":"register","args":{"email":"a@example.org","password":"pw","refCode":null}})"),
            R"({"id":2,"ok":null})");
  EXPECT_EQ(exchange(h, R"({"id":3,"cmd":"resend_code","args":{"email":"a@example.org"}})"), R"({"id":3,"ok":null})");
  // The email is sent with a capital A; the answer carries the service's own lower-case form.
  EXPECT_EQ(exchange(h, R"({"id":4,"cmd":"login","args":{"email":"A@example.org","password":"pw"}})"),
            R"({"id":4,"ok":{"kind":"DeviceVerificationRequired","email":"a@example.org"}})");
  EXPECT_EQ(exchange(h, R"({"id":5,"cmd":"verify_device","args":{"email":"a@example.org","code":"123456"}})"),
            R"({"id":5,"ok":)" + kUserText + "}");
  // verify_device stored the service's cookie in session.bin.
  EXPECT_TRUE(std::filesystem::exists(data_dir / "session.bin"));
  EXPECT_EQ(exchange(h, R"({"id":6,"cmd":"try_resume_session"})"), R"({"id":6,"ok":)" + kUserText + "}");
  EXPECT_EQ(exchange(h, R"({"id":7,"cmd":"get_sessions"})"),
            R"({"id":7,"ok":[{"id":3,"device_name":"PC","ip_address":"10.0.0.1","last_seen":"l","created_at":"c","is_current":true}]})");
  EXPECT_EQ(exchange(h, R"({"id":8,"cmd":"revoke_session","args":{"sessionId":3}})"), R"({"id":8,"ok":null})");
  // Prices sent as 299 and 399 come back as 299.0 and 399.0, while days stays the integer 30.
  EXPECT_EQ(exchange(h, R"({"id":9,"cmd":"get_plans"})"),
            R"({"id":9,"ok":[{"key":"m1","name":"Месяц","price":299.0,"old_price":399.0,"days":30,"trial":false}]})");
  Json subscription = *read_json(exchange(h, R"({"id":10,"cmd":"get_subscription"})"));
  EXPECT_EQ(subscription.at("ok").at("subscription_url"), "");
  EXPECT_EQ(subscription.at("ok").at("servers").at(0).at("link"), "");

  // The opener's line comes before the answer.
  h.write_line(R"({"id":11,"cmd":"create_payment","args":{"planKey":"m1"}})");
  // read_line gives an optional, compared directly with the expected line.
  EXPECT_EQ(h.read_line(60s), R"({"open_url":"https://pay.example/p1"})");
  EXPECT_EQ(h.read_line(60s), R"({"id":11,"ok":{"kind":"Redirect","payment_id":"p1","confirmation_url":"https://pay.example/p1"}})");
  EXPECT_EQ(exchange(h, R"({"id":12,"cmd":"get_payment_status","args":{"paymentId":"p1"}})"),
            R"({"id":12,"ok":{"status":"succeeded","plan_key":"m1"}})");

  // The server name comes from the subscription's server nl-1.
  Json connected = *read_json(exchange(h, R"({"id":13,"cmd":"connect_vpn","args":{"serverId":"nl-1"}})"));
  EXPECT_EQ(connected.at("ok").at("state"), "connected");
  EXPECT_EQ(connected.at("ok").at("server_name"), "Амстердам");
  // vpn_status repeats the connect's whole state object, field for field.
  EXPECT_EQ(read_json(exchange(h, R"({"id":14,"cmd":"vpn_status"})"))->at("ok"), connected.at("ok"));
  EXPECT_EQ(exchange(h, R"({"id":15,"cmd":"disconnect_vpn"})"),
            R"({"id":15,"ok":{"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null}})");
  EXPECT_EQ(exchange(h, R"({"id":16,"cmd":"logout"})"), R"({"id":16,"ok":null})");
  // Logout removes the saved session file.
  EXPECT_FALSE(std::filesystem::exists(data_dir / "session.bin"));

  h.close_input();
  // Once input is closed, nothing more is written before exit code 0.
  EXPECT_TRUE(h.read_remaining(60s).empty());
  EXPECT_EQ(h.wait(60s), 0);
}

TEST_P(HarnessProcess, AnswersBadLinesAndGoesOn) {
  auto harness = start_harness();
  auto& h = *harness;
  // The id is echoed whatever its JSON type, and names are matched with their case.
  EXPECT_EQ(exchange(h, R"({"id":"a","cmd":"Login"})"), R"({"id":"a","err":"Command Login not found"})");
  // The string "3" where an integer is expected is refused before the command runs, and the object
  // id is echoed as sent.
  EXPECT_EQ(exchange(h, R"({"id":{"n":[1]},"cmd":"revoke_session","args":{"sessionId":"3"}})"),
            R"({"id":{"n":[1]},"err":"invalid args `sessionId` for command `revoke_session`: invalid type: string \"3\", expected i64"})");
  // Not JSON, not an object, empty, no cmd, cmd not a string: each is answered with an object of
  // exactly two keys, id and err.
  for (const char* bad : {"not json", "[1,2]", "", R"({"id":5})", R"({"id":6,"cmd":7})"}) {
    SCOPED_TRACE(bad);
    Json answer = *read_json(exchange(h, bad));
    EXPECT_TRUE(answer.at("err").is_string());
    EXPECT_EQ(answer.size(), 2u);
  }
  // A readable id is echoed even without cmd; a line that is not an object gets a null id.
  EXPECT_EQ(read_json(exchange(h, R"({"id":5})"))->at("id"), 5);
  EXPECT_EQ(read_json(exchange(h, "[1]"))->at("id"), nullptr);
  // Still serving.
  EXPECT_EQ(read_json(exchange(h, R"({"cmd":"vpn_status","args":[]})"))->at("ok").at("state"), "disconnected");
  h.close_input();
  EXPECT_EQ(h.wait(60s), 0);
}

TEST_P(HarnessProcess, CallsOfOneBatchAreEachAnsweredOnce) {
  auto harness = start_harness();
  std::string batch;
  // Twenty status calls and one network call go out as one write, then input is closed before any
  // answer is read; every id must still come back once, with ok.
  for (int i = 0; i < 20; ++i) batch += R"({"id":)" + std::to_string(i) + R"(,"cmd":"vpn_status"})" + "\n";
  batch += R"({"id":20,"cmd":"get_plans"})";
  harness->write_line(batch);
  harness->close_input();
  std::set<int> ids;
  for (const auto& line : harness->read_remaining(60s)) {
    Json answer = *read_json(line);
    EXPECT_TRUE(answer.contains("ok")) << line;
    // insert().second is false when an id was already seen, meaning it was answered twice.
    EXPECT_TRUE(ids.insert(answer.at("id").get<int>()).second) << "answered twice: " << line;
  }
  EXPECT_EQ(ids.size(), 21u);
  EXPECT_EQ(harness->wait(60s), 0);
}

// Each call that the service leaves hanging holds a descriptor. Started with a low soft
// limit, the driver raises it to the hard one: a hundred hanging calls leave it serving.
TEST_P(HarnessProcess, HangingCallsDoNotRunALowDescriptorLimitOut) {
  if (driver.system != DriverSystem::Native) GTEST_SKIP() << "a per-process descriptor limit is POSIX's";
  // prlimit sets only the soft descriptor limit to 48 and leaves the hard limit as it was.
  auto harness = start_harness({}, {"/usr/bin/prlimit", "--nofile=48:"});  // util-linux
  std::string batch;
  for (int i = 0; i < 100; ++i) {
    if (i != 0) batch += "\n";
    batch += R"({"id":)" + std::to_string(i) + R"(,"cmd":"get_payment_status","args":{"paymentId":"hang"}})";
  }
  harness->write_line(batch);
  // None of them fails for want of a descriptor; they all wait.
  const auto early = harness->read_line(3s);
  // The streamed message is evaluated only on failure, that is, only when `early` holds a line.
  EXPECT_FALSE(early) << *early;
  // A new call still answered while 100 requests hang shows the driver goes on serving.
  EXPECT_EQ(exchange(*harness, R"({"id":100,"cmd":"get_plans"})"),
            R"({"id":100,"ok":[{"key":"m1","name":"Месяц","price":299.0,"old_price":399.0,"days":30,"trial":false}]})");
}

TEST_P(HarnessProcess, EndOfInputStopsARunningEngine) {
  auto harness = start_harness();
  // No server id is given; only the resulting state is checked.
  Json connected = *read_json(exchange(*harness, R"({"id":1,"cmd":"connect_vpn","args":{}})"));
  ASSERT_EQ(connected.at("ok").at("state"), "connected") << write_json(connected);
  EXPECT_TRUE(std::filesystem::exists(config));
  // Polled, because the engine may write its "start" line after the connect has been answered.
  ASSERT_TRUE(eventually([] {
    std::ifstream log(engine_log_path());
    std::string line;
    return std::getline(log, line) && line.rfind("start\t", 0) == 0;
  }));
  EXPECT_EQ(engines().size(), 1u);

  harness->close_input();
  EXPECT_EQ(harness->wait(60s), 0);
  // End of input removes the engine's config as well as ending the engine.
  EXPECT_FALSE(std::filesystem::exists(config));
  EXPECT_TRUE(eventually([&] { return engines().empty(); })) << "the engine is still there";
  // Only where the engine is asked to end does a second, "stop" line exist to check.
  if (driver.engine_logs_stop) {
    std::ifstream log(engine_log_path());
    std::string start, stop;
    std::getline(log, start);
    std::getline(log, stop);
    EXPECT_EQ(stop.rfind("stop\t", 0), 0u) << stop;
  }
}

// The first driver signs in and ends; the second must resume from the saved file alone.
TEST_P(HarnessProcess, ResumesTheSessionAfterARestart) {
  {
    auto harness = start_harness();
    EXPECT_EQ(exchange(*harness, R"({"id":1,"cmd":"login","args":{"email":"a@example.org","password":"pw"}})"),
              R"({"id":1,"ok":{"kind":"DeviceVerificationRequired","email":"a@example.org"}})");
    EXPECT_EQ(exchange(*harness, R"({"id":2,"cmd":"verify_device","args":{"email":"a@example.org","code":"123456"}})"),
              R"({"id":2,"ok":)" + kUserText + "}");
    harness->close_input();
    EXPECT_EQ(harness->wait(60s), 0);
  }
  // The cookie is kept protected (the system's own form), not as the text the service sent.
  std::ifstream file(data_dir / "session.bin", std::ios::binary);
  // Reads the file's bytes whole, binary, to compare its first bytes with the system's header.
  const std::string saved{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(saved.substr(0, driver.session_file_header.size()), driver.session_file_header);
  EXPECT_GT(saved.size(), driver.session_file_header.size());
  // Neither the cookie's name nor its value appears in the file as plain text.
  EXPECT_EQ(saved.find("sid"), std::string::npos);
  EXPECT_EQ(saved.find("abc"), std::string::npos);

  // A fresh driver starts from the file alone: with an empty jar the answer would be null.
  auto harness = start_harness();
  EXPECT_EQ(exchange(*harness, R"({"id":3,"cmd":"try_resume_session"})"), R"({"id":3,"ok":)" + kUserText + "}");
  EXPECT_EQ(exchange(*harness, R"({"id":4,"cmd":"logout"})"), R"({"id":4,"ok":null})");
  EXPECT_FALSE(std::filesystem::exists(data_dir / "session.bin"));
  // After logout the file is gone, so resume answers null again.
  EXPECT_EQ(exchange(*harness, R"({"id":5,"cmd":"try_resume_session"})"), R"({"id":5,"ok":null})");
  harness->close_input();
  EXPECT_EQ(harness->wait(60s), 0);
}

// A link planted at the data folder or at its "runtime" folder is never followed: sign-in,
// connect, disconnect and sign-out leave the files of the same names elsewhere alone. POSIX
// replaces the link by a real folder; Windows (Wine shows a Linux link to it as a reparse
// point) refuses it, so the connect fails with the system's text.
TEST_P(HarnessProcess, NeverFollowsALinkAtItsOwnFolders) {
  // For each place: a fresh data folder, a "precious" file at each spot the link would redirect a
  // write to, then the link.
  const std::filesystem::path elsewhere = root.path() / "elsewhere";
  for (const std::filesystem::path& place : {data_dir, data_dir / "runtime"}) {
    SCOPED_TRACE(place.filename());
    std::filesystem::remove_all(data_dir);
    std::filesystem::remove_all(elsewhere);
    // With place = data_dir this is elsewhere/session.bin; with place = data_dir/runtime it is
    // elsewhere/../session.bin, which is root/session.bin.
    const auto session = elsewhere / std::filesystem::relative(data_dir / "session.bin", place);
    // With place = data_dir this is elsewhere/runtime/sb-config.json; with place =
    // data_dir/runtime it is elsewhere/sb-config.json.
    const auto engine_config = elsewhere / std::filesystem::relative(config, place);
    std::filesystem::create_directories(engine_config.parent_path());
    for (const auto& precious : {session, engine_config}) std::ofstream(precious) << "precious";
    // The link's parent must exist first; for the runtime case that parent is the real data
    // folder.
    std::filesystem::create_directories(place.parent_path());
    std::filesystem::create_directory_symlink(elsewhere, place);

    auto harness = start_harness();
    EXPECT_EQ(exchange(*harness, R"({"id":1,"cmd":"login","args":{"email":"a@example.org","password":"pw"}})"),
              R"({"id":1,"ok":{"kind":"DeviceVerificationRequired","email":"a@example.org"}})");
    EXPECT_EQ(exchange(*harness, R"({"id":2,"cmd":"verify_device","args":{"email":"a@example.org","code":"123456"}})"),
              R"({"id":2,"ok":)" + kUserText + "}");
    Json connected = *read_json(exchange(*harness, R"({"id":3,"cmd":"connect_vpn"})"));
    if (driver.system == DriverSystem::Native) {
      EXPECT_EQ(connected.at("ok").at("state"), "connected") << connected;
      EXPECT_FALSE(std::filesystem::is_symlink(place));
      EXPECT_TRUE(std::filesystem::exists(config));
    } else {
      // Windows refuses the link: the error is an object whose "Api" text must not be empty.
      EXPECT_FALSE(connected.at("err").at("Api").get_ref<const std::string&>().empty()) << connected;
      EXPECT_TRUE(std::filesystem::is_symlink(place));
    }
    // The answer is not checked; the call only has to be made before logout.
    exchange(*harness, R"({"id":4,"cmd":"disconnect_vpn"})");
    EXPECT_EQ(exchange(*harness, R"({"id":5,"cmd":"logout"})"), R"({"id":5,"ok":null})");
    harness->close_input();
    EXPECT_EQ(harness->wait(60s), 0);
    // Whatever the system, both planted files still hold their original text.
    for (const auto& precious : {session, engine_config}) {
      std::ifstream in(precious);
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "precious") << precious;
    }
  }
}

TEST_P(HarnessProcess, NoticesAnEngineKilledFromOutside) {
  auto harness = start_harness();
  Json connected = *read_json(exchange(*harness, R"({"id":1,"cmd":"connect_vpn","args":{"serverId":"nl-1"}})"));
  ASSERT_EQ(connected.at("ok").at("state"), "connected") << write_json(connected);
  std::vector<int> running;
  ASSERT_TRUE(eventually([&] { return (running = engines()).size() == 1; }));
  // SIGKILL gives the engine no chance to log or clean up, so only the driver can notice that it
  // ended.
  ASSERT_EQ(::kill(running.front(), SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return engines().empty(); }));

  Json status = *read_json(exchange(*harness, R"({"id":2,"cmd":"vpn_status"})"));
  EXPECT_EQ(status.at("ok").at("state"), "error") << write_json(status);
  // The state turns to error but keeps the server id and connected_since from the connect.
  EXPECT_EQ(status.at("ok").at("error"), "VPN engine exited unexpectedly");
  EXPECT_EQ(status.at("ok").at("server_id"), "nl-1");
  EXPECT_EQ(status.at("ok").at("connected_since"), connected.at("ok").at("connected_since"));
  // The config is removed after the unexpected exit as well.
  EXPECT_FALSE(std::filesystem::exists(config));
  EXPECT_EQ(exchange(*harness, R"({"id":3,"cmd":"disconnect_vpn"})"),
            R"({"id":3,"ok":{"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null}})");
  harness->close_input();
  EXPECT_EQ(harness->wait(60s), 0);
}

TEST_P(HarnessProcess, FindsTheEngineInTheFallbackFolder) {
  const auto fallback = root.path() / "checkout";
  std::filesystem::create_directories(fallback);
  // Moves the binaries out of the resource folder, so only the fallback folder has the engine.
  std::filesystem::rename(resource_dir / "binaries", fallback / "binaries");
  auto harness = start_harness({"--engine-fallback-dir", driver.path(fallback)});
  Json connected = *read_json(exchange(*harness, R"({"id":1,"cmd":"connect_vpn"})"));
  EXPECT_EQ(connected.at("ok").at("state"), "connected") << write_json(connected);
  harness->close_input();
  EXPECT_EQ(harness->wait(60s), 0);
}

TEST_P(HarnessProcess, RefusesAnIncompleteCommandLine) {
  // --ca-file and --resource-dir are left out, and the expected exit code is 2.
  SpawnedProcess harness(driver.argv({"--api-base-url", base_url, "--data-dir", driver.path(data_dir)}));
  EXPECT_EQ(harness.wait(60s), 2);
}

TEST_P(HarnessProcess, HelpPrintsTheUsageAndEnds) {
  std::vector<std::string> expected;
  // The usage text is split on newlines and compared line for line with everything the driver
  // prints.
  std::istringstream lines(harness::usage_text());
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  for (const char* help : {"--help", "-h"}) {
    SpawnedProcess harness(driver.argv({help}), driver.environment());
    EXPECT_EQ(harness.read_remaining(60s), expected) << help;
    EXPECT_EQ(harness.wait(60s), 0) << help;
  }
}

// The help's command list is the driver's: each command is known and reads each key it
// names, in that order (a key of the wrong type is refused before the command runs).
TEST_P(HarnessProcess, HelpNamesEveryCommandWithTheKeysItReads) {
  auto harness = start_harness();
  auto& h = *harness;
  int id = 0;
  // A command without keys only must not be "not found". For the others, keys are added one at a
  // time with the value true, and each call must be refused naming that key; the key then gets a
  // valid value, so the next refusal names the next key, which checks the order too.
  for (const auto& command : harness::command_usages()) {
    const std::string name(command.name);
    if (command.args.empty()) {
      Json answer = *read_json(exchange(h, write_json(Json{{"id", ++id}, {"cmd", name}})));
      EXPECT_NE(answer.value("err", Json()), Json("Command " + name + " not found")) << name;
      continue;
    }
    Json args = Json::object();
    for (const auto& arg : command.args) {
      const std::string key(arg.key);
      args[key] = true;
      Json answer = *read_json(exchange(h, write_json(Json{{"id", ++id}, {"cmd", name}, {"args", args}})));
      EXPECT_TRUE(answer.value("err", std::string()).starts_with("invalid args `" + key + "` for command `" + name + "`"))
          << answer;
      // 1 for an integer key and "x" otherwise, so this key passes and the next one is the one
      // refused.
      args[key] = arg.kind == "integer" ? Json(1) : Json("x");
    }
  }
  h.close_input();
  EXPECT_EQ(h.wait(60s), 0);
}

QV_FOR_BOTH_DRIVERS(HarnessProcess);

}  // namespace
}  // namespace qv::testing
