// Closing the window while the engine runs, or asking the process to end with SIGTERM,
// SIGINT or SIGHUP: the engine is stopped and its configuration file deleted before the
// program ends with exit code 0. The program runs from a folder laid out as installed,
// with the stand-in engine in its binaries/ folder, against the stand-in account service.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "json/json.hpp"
#include "stand_ins.hpp"
#include "support/temp_dir.hpp"
#include "x_session.hpp"

namespace qv::testing {
namespace {

std::map<std::string, Json> read_checks(const std::filesystem::path& path) {
  std::map<std::string, Json> checks;
  std::istringstream lines(read_text(path));
  for (std::string line; std::getline(lines, line);)
    if (auto json = read_json(line); json && json->is_object()) checks[json->value("check", "")] = *json;
  return checks;
}

Json user() {
  return {{"id", 7}, {"email", "a@example.org"}, {"is_verified", true}, {"marzban_username", nullptr},
          {"created_at", "2026-01-02T03:04:05Z"}};
}

Json routes() {
  Json server = {{"name", "Alpha"}, {"flag", "NL"}, {"city", "Amsterdam"}, {"protocol", "vless"},
                 {"tag", "main"},   {"host", "198.51.100.7"}, {"port", 443},
                 {"link", "vless://5b1c1f86-3c0e-4e2b-9d0b-2f6f6c1f0a11@198.51.100.7:443?security=reality&pbk=pubkey&sid=ab12&sni=www.example.org#Node"},
                 {"server_id", "a"}};
  Json subscription = {{"has_subscription", true}, {"frozen", false}, {"status", "active"},
                       {"subscription_url", "https://sub.example/u/1"}, {"vless_link", server["link"]},
                       {"servers", Json::array({server})}};
  return {{"routes",
           Json::array({
               {{"method", "POST"}, {"path", "/api/auth/login"}, {"status", 200}, {"body", {{"user", user()}}},
                {"headers", Json::array({Json::array({"set-cookie", "sid=abc; Path=/; Max-Age=3600"})})}},
               {{"method", "GET"}, {"path", "/api/auth/me"}, {"status", 200}, {"body", user()}},
               {{"method", "GET"}, {"path", "/api/user/subscription"}, {"status", 200}, {"body", subscription}},
           })}};
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// How the program is asked to end: its window's close button, or a signal.
struct Ending {
  const char* name;
  int signal;  // 0: the window is closed
};

class Exit : public ::testing::TestWithParam<Ending> {};

INSTANTIATE_TEST_SUITE_P(Endings, Exit,
                         ::testing::Values(Ending{"WindowClose", 0}, Ending{"Sigterm", SIGTERM},
                                           Ending{"Sigint", SIGINT}, Ending{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_P(Exit, StopsTheRunningEngineAndEndsWithCodeZero) {
  XSession x(/*window_manager=*/false);
  TempDir root;
  make_user_folders(root.path());

  const auto routes_file = root.path() / "routes.json";
  std::ofstream(routes_file) << write_json(routes());
  StandInService service(QV_FAKE_SERVICE, {"--script", routes_file.string()}, root.path());
  ASSERT_FALSE(service.base_url().empty()) << read_text(root.path() / "service.err");
  const auto program = install_program(root.path() / "app", QV_SHELL_TEST_APP, QV_FAKE_ENGINE);

  auto env = x.env(root.path());
  const auto engine_log = root.path() / "engine.log";
  env["QV_FAKE_ENGINE_LOG"] = engine_log.string();
  const auto report = root.path() / "report.txt";
  ChildRun app({program.string(), "quorvanta://payment/done", "second-argument",
                "--test-api=" + service.base_url(), "--test-ca=" + service.ca_file().string(),
                "--test-report=" + report.string(), std::string("--test-eval=") + QV_ENGINE_CHECKS_JS},
               env, root.path() / "app.out", root.path() / "app.err");
  ASSERT_TRUE(eventually([&] { return read_checks(report).count("done") == 1; }, 120s))
      << read_text(root.path() / "app.err") << read_text(root.path() / "app.out");

  auto checks = read_checks(report);
  // Two arguments after the program's path: no current link.
  EXPECT_EQ(checks["deep-link"], Json({{"check", "deep-link"}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(checks["login"].value("ok", false), true) << checks["login"];
  ASSERT_EQ(checks["connect"].value("ok", false), true) << checks["connect"];
  EXPECT_EQ(checks["connect"]["value"].value("state", ""), "connected");

  const auto config = root.path() / "home/.local/share" / QV_APP_IDENTIFIER / "runtime/sb-config.json";
  EXPECT_TRUE(std::filesystem::exists(config));
  // The engine writes its start line once it is ready for SIGTERM, a moment after it began.
  ASSERT_TRUE(eventually([&] { return read_text(engine_log).starts_with("start\t"); }, 30s)) << read_text(engine_log);
  std::istringstream log(read_text(engine_log));
  std::string event;
  pid_t engine = 0;
  log >> event >> engine;
  ASSERT_EQ(event, "start") << read_text(engine_log);
  ASSERT_TRUE(alive(engine));

  auto window = x.wait_for_window("Quorvanta VPN", 30s);
  ASSERT_TRUE(window);
  if (GetParam().signal == 0) {
    x.request_close(*window);
  } else {
    ASSERT_EQ(::kill(app.pid(), GetParam().signal), 0);
  }
  EXPECT_EQ(app.wait(60s), 0) << read_text(root.path() / "app.err");
  // The engine was told to stop while its file was still there, and both are gone now.
  EXPECT_NE(read_text(engine_log).find("stop\t" + std::to_string(engine) + "\tconfig=same"), std::string::npos)
      << read_text(engine_log);
  EXPECT_FALSE(alive(engine));
  EXPECT_FALSE(std::filesystem::exists(config));
}

TEST(SetupHook, AClientThatCannotBeBuiltEndsTheProgramWithCode101) {
  XSession x(/*window_manager=*/false);
  TempDir root;
  make_user_folders(root.path());
  const auto no_certificates = root.path() / "empty.pem";
  std::ofstream(no_certificates) << "not a certificate\n";
  ChildRun app({QV_SHELL_TEST_APP, "--test-ca=" + no_certificates.string()}, x.env(root.path()),
               root.path() / "app.out", root.path() / "app.err");
  EXPECT_EQ(app.wait(120s), 101);
  const std::string err = read_text(root.path() / "app.err");
  EXPECT_NE(err.find("failed to build http client: no usable root certificate in the trust anchors\n"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace qv::testing
