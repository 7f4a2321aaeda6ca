// The Windows program under Wine on a private X display, with the stand-in WebView2
// runtime (webview2_standin/) beside it as WebView2Loader.dll, against the demo account of
// the stand-in service and the stand-in engine. The stand-in plays the page: it loads the
// page's files through the program's resource handler, posts what this test appends to
// its steps file as the page's bridge would, and reports what the program sends back.
// One run of the program: the page's files, a session call by call, the window, second
// starts, and closing the window while connected; then a second run that Windows' end of
// the session ends.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <strings.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "json/json.hpp"
#include "stand_ins.hpp"
#include "support/temp_dir.hpp"
#include "x_session.hpp"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

const std::string kEmail = "demo@quorvanta.example";
const std::string kPassword = "demo1234";
const std::string kCode = "246810";
const std::string kPageOrigin = "http://qvapp.localhost";
constexpr auto kAnswerLimit = 30s;

// What the Windows build says about itself (webview2-window-suite.txt): how to run a
// program under Wine, and the programs and the stand-in DLL to place.
struct Suite {
  std::string wine_run, prefix, program, standin, engine;
};

std::optional<Suite> read_suite(std::string& why) {
  std::ifstream in(QV_WINDOWS_WINDOW_SUITE);
  if (!in) {
    why = std::string("no Windows build with the window test's programs (") + QV_WINDOWS_WINDOW_SUITE + ")";
    return std::nullopt;
  }
  Suite suite;
  std::map<std::string, std::string*> keys{{"wine_run", &suite.wine_run}, {"prefix", &suite.prefix},
                                           {"program", &suite.program},   {"standin", &suite.standin},
                                           {"engine", &suite.engine}};
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos && keys.contains(line.substr(0, eq)))
      *keys[line.substr(0, eq)] = line.substr(eq + 1);
  for (const auto& [key, value] : keys)
    if (value->empty() || (key != "wine_run" && key != "prefix" && !fs::exists(*value))) {
      why = "the Windows build lacks " + key + " (" + *value + ")";
      return std::nullopt;
    }
  return suite;
}

std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

std::vector<Json> json_lines(const fs::path& path) {
  std::vector<Json> lines;
  std::istringstream in(read_text(path));
  for (std::string line; std::getline(in, line);)
    if (auto json = read_json(line)) lines.push_back(*json);
  return lines;
}

// Linux processes (Wine's included) whose command line names both texts.
std::vector<int> processes_naming(const std::string& needle, const std::string& also) {
  std::vector<int> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const int pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    const std::string cmdline = read_text(entry.path() / "cmdline");
    if (cmdline.find(needle) != std::string::npos && cmdline.find(also) != std::string::npos) found.push_back(pid);
  }
  return found;
}

// The policy's hash source of a script: 'sha256-<base64 of its SHA-256>'.
std::string hash_source(const std::string& script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(script.data(), script.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char base64[2 * EVP_MAX_MD_SIZE];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<size_t>(length)) + "'";
}

fs::path dist_folder() { return fs::path(QV_PAGE_DIR); }

// One call of the page: what it sends, and what must hold of the answer.
struct Call {
  std::string name;
  std::function<Json()> message;  // {"cmd", "args"}; the id is added
  bool ok;
  std::function<void(const Json& value)> check = [](const Json&) {};
};

class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    auto suite = read_suite(why);
    if (!suite) {
      if (const char* required = std::getenv("QV_REQUIRE_WINDOWS_DRIVER"); required && std::string(required) == "1")
        FAIL() << why;
      GTEST_SKIP() << why;
    }
    suite_ = *suite;
    x_.emplace(/*window_manager=*/false);
    service_.emplace(QV_FAKE_SERVICE, std::vector<std::string>{"--demo", QV_DEMO_DATA}, root_.path());
    ASSERT_FALSE(service_->base_url().empty()) << read_text(root_.path() / "service.err");

    app_ = root_.path() / "app";
    fs::create_directories(app_ / "binaries");
    program_ = app_ / "quorvanta-vpn.exe";
    fs::copy_file(suite_.program, program_);
    fs::copy_file(suite_.standin, app_ / "WebView2Loader.dll");
    fs::copy_file(suite_.engine, app_ / "binaries/sing-box.exe");
    // Nothing of an earlier run: its Wine processes, the per-user data folder it left.
    stop_wine();
    for (const auto& folder : data_folders()) fs::remove_all(folder);
  }

  void TearDown() override {
    if (suite_.prefix.empty()) return;
    stop_wine();
    // What the page saw, kept for a look after the run.
    const fs::path kept(QV_TEST_OUTPUT_DIR);
    fs::create_directories(kept);
    std::error_code ignored;
    for (int run = 1; run <= run_; ++run)
      fs::copy_file(root_.path() / ("page-" + std::to_string(run)) / "report.jsonl",
                    kept / ("report-" + std::to_string(run) + ".jsonl"), fs::copy_options::overwrite_existing, ignored);
    if (HasFailure())
      for (const char* log : {"app-1.err", "app-2.err", "second.err", "service.err"})
        std::cerr << "--- " << log << "\n" << read_text(root_.path() / log) << "\n";
  }

  // Every process of the prefix ends, its server with them: the next run's server must
  // start on that run's display.
  void stop_wine() { run_wine({"--stop"}, "stop").wait(60s); }

  ChildRun run_wine(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> argv{suite_.wine_run, suite_.prefix};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = x_->env(root_.path());
    env["QV_WINE_DISPLAY"] = x_->display();
    env["QV_STANDIN_DIR"] = windows_path(page_dir());
    env["QV_FAKE_ENGINE_LOG"] = windows_path(root_.path() / "engine.log");
    env["LC_ALL"] = "C.UTF-8";
    if (const char* user = std::getenv("USER")) env["USER"] = user;
    return ChildRun(argv, env, root_.path() / (log + ".out"), root_.path() / (log + ".err"));
  }

  // The program as the user starts it; each start plays its page from a fresh folder.
  ChildRun launch() {
    ++run_;
    fs::create_directories(page_dir());
    return start({}, "app-" + std::to_string(run_));
  }

  ChildRun start(const std::vector<std::string>& extra, const std::string& log) {
    std::vector<std::string> args{program_.string(), "--test-api=" + service_->base_url(),
                                  "--test-ca=" + windows_path(service_->ca_file())};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_wine(args, log);
  }

  fs::path page_dir() const { return root_.path() / ("page-" + std::to_string(run_)); }
  std::vector<Json> report() const { return json_lines(page_dir() / "report.jsonl"); }

  // The first report line from `from` on that has member `key` (and satisfies `also`).
  std::optional<Json> wait_for(const std::string& key, size_t from = 0,
                               std::function<bool(const Json&)> also = [](const Json&) { return true; },
                               std::chrono::milliseconds limit = kAnswerLimit) {
    std::optional<Json> found;
    eventually(
        [&] {
          auto lines = report();
          for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].contains(key) && also(lines[i])) {
              found = lines[i];
              return true;
            }
          return false;
        },
        limit, 20ms);
    return found;
  }

  void step(const Json& step) { std::ofstream(page_dir() / "steps.jsonl", std::ios::app) << write_json(step) << "\n"; }

  // Posts one call as the bridge script does and gives its answer.
  std::optional<Json> call(Json message) {
    message["id"] = ++call_id_;
    const auto id = call_id_;
    step({{"post", write_json(message)}});
    return wait_for("answer", 0, [id](const Json& line) { return line["answer"] == id; });
  }

  void play(const std::vector<Call>& calls) {
    for (const auto& c : calls) {
      SCOPED_TRACE(c.name);
      auto answer = call(c.message());
      ASSERT_TRUE(answer) << "no answer within " << kAnswerLimit.count() << " s";
      EXPECT_EQ((*answer)["ok"], c.ok) << write_json(*answer);
      c.check((*answer)["value"]);
    }
  }

  Json window_state() {
    const size_t from = report().size();
    step({{"window", "state"}});
    return wait_for("window_state", from).value_or(Json::object())["window_state"];
  }

  // The program's per-user data folder (LocalAppData\<identifier>) of each user of the
  // prefix; none before the prefix exists.
  std::vector<fs::path> data_folders() const {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& user : fs::directory_iterator(fs::path(suite_.prefix) / "drive_c/users", error))
      folders.push_back(user.path() / "AppData/Local" / QV_APP_IDENTIFIER);
    return folders;
  }
  fs::path data_folder() const {
    for (const auto& folder : data_folders())
      if (fs::exists(folder)) return folder;
    return {};
  }
  bool engine_config_exists() const {
    return !data_folder().empty() && fs::exists(data_folder() / "runtime/sb-config.json");
  }
  // Under Wine a program's command line shows its Windows path: the folder's unique name and
  // the engine's file name are in both forms.
  bool engine_running() const { return !processes_naming(root_.path().filename().string(), "sing-box").empty(); }

  Suite suite_;
  TempDir root_;
  std::optional<XSession> x_;
  std::optional<StandInService> service_;
  fs::path app_, program_;
  int run_ = 0;
  long long call_id_ = 0;
  std::string server_id_;
};

TEST_F(WindowsProgram, ServesThePagePlaysASessionComesForwardOnSecondStartsAndStopsTheEngineAtExit) {
  ChildRun program = launch();

  // --- The page's files, through the program's resource handler ---------------------------
  const auto loaded = wait_for("loaded", 0, [](const Json&) { return true; }, 90s);
  ASSERT_TRUE(loaded) << "the page never finished loading";
  EXPECT_EQ((*loaded)["loaded"], kPageOrigin + "/index.html");
  EXPECT_GE((*loaded)["document_scripts"].get<int>(), 2) << "the bridge and the link opener's scripts";

  std::map<std::string, Json> served;
  for (const auto& line : report())
    if (line.contains("resource")) served[line["resource"]] = line;
  std::set<std::string> expected;
  for (const auto& file : fs::recursive_directory_iterator(dist_folder()))
    if (file.is_regular_file()) expected.insert(kPageOrigin + "/" + fs::relative(file.path(), dist_folder()).generic_string());
  std::set<std::string> requested;
  for (const auto& [uri, line] : served) requested.insert(uri);
  EXPECT_EQ(requested, expected) << "the page's document and every file it refers to";

  auto header = [](const Json& line, const std::string& name) {
    for (const auto& pair : line["headers"])
      if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return pair[1].get<std::string>();
    return std::string();
  };
  for (const auto& [uri, line] : served) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(line["status"], 200);
    const std::string path = uri.substr(kPageOrigin.size() + 1);
    EXPECT_TRUE(read_text(page_dir() / line["body_file"].get<std::string>()) == read_text(dist_folder() / path))
        << "the served bytes differ from dist/" << path;
    const std::string type = header(line, "Content-Type");
    const std::string wanted = path.ends_with(".html") ? "text/html" : path.ends_with(".js") ? "text/javascript" : "text/css";
    EXPECT_TRUE(type.starts_with(wanted)) << type;
    if (path == "index.html") {
      // The policy lets the scripts the program places in every page run, and nothing inline.
      std::string script_sources = "'self'";
      for (const auto& report_line : report())
        if (report_line.contains("document_script"))
          script_sources += " " + hash_source(report_line["document_script"].get<std::string>());
      EXPECT_EQ(header(line, "Content-Security-Policy"),
                "default-src 'self'; img-src 'self' data: asset: https://asset.localhost; style-src 'self' "
                "'unsafe-inline'; script-src " + script_sources);
    }
  }

  // What the program set up: zoom keys off, no drops onto the page, its user-data folder.
  std::map<std::string, Json> facts;
  for (const auto& line : report())
    for (const char* key : {"environment", "allow_external_drop"})
      if (line.contains(key)) facts[key] = line[key];
  for (const auto& line : report())
    if (line.value("setting", "") == "IsZoomControlEnabled") facts["zoom"] = line["value"];
  EXPECT_EQ(facts["zoom"], false);
  EXPECT_EQ(facts["allow_external_drop"], false);
  const std::string user_data = facts["environment"].value("user_data_folder", "");
  EXPECT_NE(user_data.find(std::string("\\AppData\\Local\\") + QV_APP_IDENTIFIER + "\\"), std::string::npos) << user_data;

  // --- A session, call by call --------------------------------------------------------------
  auto plain = [](std::string cmd) { return [cmd] { return Json{{"cmd", cmd}, {"args", Json::object()}}; }; };
  auto is_refusal = [](const Json& value) { EXPECT_TRUE(value.is_string() && !value.get<std::string>().empty()) << value; };
  const std::vector<Call> sign_in{
      {"login", [] { return Json{{"cmd", "login"}, {"args", {{"email", kEmail}, {"password", kPassword}}}}; }, true},
      {"verify_device",
       [] { return Json{{"cmd", "verify_device"}, {"args", {{"email", kEmail}, {"code", kCode}}}}; }, true,
       [](const Json& user) { EXPECT_EQ(user.value("email", ""), kEmail) << user; }},
      {"get_subscription", plain("get_subscription"), true,
       [this](const Json& subscription) {
         ASSERT_TRUE(subscription.contains("servers") && !subscription["servers"].empty()) << subscription;
         server_id_ = subscription["servers"][0].value("server_id", "");
       }},
      {"connect_vpn", [this] { return Json{{"cmd", "connect_vpn"}, {"args", {{"serverId", server_id_}}}}; }, true},
      {"vpn_status", plain("vpn_status"), true,
       [this](const Json& status) {
         EXPECT_EQ(status.value("state", ""), "connected") << status;
         EXPECT_TRUE(engine_config_exists());
         EXPECT_TRUE(engine_running());
       }},
  };
  play({{"try_resume_session", plain("try_resume_session"), true, [](const Json& v) { EXPECT_TRUE(v.is_null()) << v; }}});
  play(sign_in);
  play({
      {"disconnect_vpn", plain("disconnect_vpn"), true,
       [this](const Json&) {
         EXPECT_FALSE(engine_config_exists());
         EXPECT_TRUE(eventually([this] { return !engine_running(); }, 10s));
       }},
      {"a built-in command outside the permission set", plain("plugin:window|set_title"), false, is_refusal},
      {"an unknown command", plain("no_such_command"), false, is_refusal},
      {"logout", plain("logout"), true},
      {"try_resume_session after logout", plain("try_resume_session"), true,
       [](const Json& v) { EXPECT_TRUE(v.is_null()) << v; }},
  });

  // --- Messages the bridge cannot take: refused by their id when they name one, else dropped;
  // either way the next call is answered as usual -------------------------------------------
  {
    struct Bad {
      std::string name;
      Json step;
      std::optional<long long> refused_id;
    };
    const std::string too_long = "{\"id\":1002,\"cmd\":\"vpn_status\",\"args\":\"" + std::string(1 << 20, 'x') + "\"}";
    for (const auto& bad : std::vector<Bad>{
             {"not JSON, its id readable", {{"post", "{\"id\":1000,"}}, 1000},
             {"a command that is not a text", {{"post", "{\"id\":1001,\"cmd\":7}"}}, 1001},
             {"longer than the bridge reads", {{"post", too_long}}, 1002},
             {"no id", {{"post", "{\"cmd\":\"vpn_status\"}"}}, std::nullopt},
             {"a JSON value, not a text", {{"post_json", {{"id", 1003}, {"cmd", "vpn_status"}}}}, std::nullopt},
         }) {
      SCOPED_TRACE(bad.name);
      const size_t from = report().size();
      step(bad.step);
      ASSERT_TRUE(wait_for("step_done", from));
      play({{"the next call", plain("vpn_status"), true}});
      std::optional<Json> refusal;
      for (size_t i = from; i < report().size(); ++i)
        if (report()[i].contains("answer") && report()[i]["answer"].get<long long>() >= 1000) refusal = report()[i];
      if (bad.refused_id) {
        ASSERT_TRUE(refusal);
        EXPECT_EQ((*refusal)["answer"], *bad.refused_id);
        EXPECT_EQ((*refusal)["ok"], false);
      } else {
        EXPECT_FALSE(refusal) << write_json(*refusal);
      }
    }
  }

  // --- Neither a missing file nor a dropped file replaces the page, nor opens a window -------
  {
    const size_t from = report().size();
    step({{"request", kPageOrigin + "/assets/missing.js"}});
    const auto missing = wait_for("resource", from);
    ASSERT_TRUE(missing);
    EXPECT_EQ((*missing)["status"], 404);
    step({{"navigate", "file:///C:/users/dropped.txt"}});
    const auto dropped = wait_for("navigation", from);
    ASSERT_TRUE(dropped);
    EXPECT_EQ((*dropped)["cancelled"], true);
    step({{"open_window", "https://example.org/"}});
    const auto opened = wait_for("new_window", from);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)["handled"], true) << "no page opens a window";
  }

  // --- The window -----------------------------------------------------------------------------
  play(sign_in);  // connected again, for the exit below
  const Json state = window_state();
  EXPECT_EQ(state.value("title", ""), "Quorvanta VPN");
  const int dpi = state.value("dpi", 96);
  EXPECT_EQ(state["client"], Json::array({400 * dpi / 96, 660 * dpi / 96}));
  EXPECT_EQ(state["sizable"], false);
  EXPECT_EQ(state["visible"], true);

  // --- Second starts: exit 0 at once, the window comes forward, the page gets nothing -------
  // The window minimized, or behind another window with the focus.
  struct SecondStart {
    std::vector<std::string> args;
    std::string before;  // the window step that sends the window back
    std::string away;    // the state member that shows it is back
    bool away_value;
  };
  const size_t before_second = report().size();
  for (const auto& second_start : {SecondStart{{}, "minimize", "iconic", true},
                                   SecondStart{{"quorvanta://payment/done"}, "cover", "foreground", false},
                                   SecondStart{{}, "cover", "foreground", false}}) {
    SCOPED_TRACE((second_start.args.empty() ? "plain second start" : "second start with " + second_start.args[0]) +
                 ", window " + second_start.before);
    step({{"window", second_start.before}});
    ASSERT_TRUE(eventually([&] { return window_state().value(second_start.away, !second_start.away_value) == second_start.away_value; }, 10s));
    ChildRun second = start(second_start.args, "second");
    EXPECT_EQ(second.wait(30s), 0) << read_text(root_.path() / "second.err");
    EXPECT_TRUE(eventually(
        [&] {
          const Json now = window_state();
          return !now.value("iconic", true) && now.value("foreground", false) && now.value("visible", false);
        },
        10s))
        << write_json(window_state());
  }
  for (size_t i = before_second; i < report().size(); ++i)
    for (const char* to_page : {"answer", "script", "posted_json", "posted_string", "navigation"})
      EXPECT_FALSE(report()[i].contains(to_page)) << "the page got " << write_json(report()[i]);
  std::set<long long> answered;
  for (const auto& line : report()) {
    if (line.contains("answer")) {
      EXPECT_TRUE(answered.insert(line["answer"].get<long long>()).second) << "answered twice: " << line;
    }
  }

  // --- Closing the window while connected; Windows ending the session does the same --------
  ASSERT_TRUE(engine_config_exists());
  step({{"window", "close"}});
  EXPECT_EQ(program.wait(30s), 0);
  EXPECT_FALSE(engine_config_exists()) << "sb-config.json is removed";
  EXPECT_TRUE(eventually([this] { return !engine_running(); }, 10s)) << "the engine is stopped";

  ChildRun again = launch();
  ASSERT_TRUE(wait_for("loaded", 0, [](const Json&) { return true; }, 90s));
  play(sign_in);
  ASSERT_TRUE(engine_config_exists());
  step({{"window", "end_session"}});
  const auto asked = wait_for("query_end_session");
  ASSERT_TRUE(asked);
  EXPECT_EQ((*asked)["query_end_session"], true) << "the program lets the session end";
  EXPECT_EQ(again.wait(30s), 0);
  EXPECT_FALSE(engine_config_exists()) << "sb-config.json is removed";
  EXPECT_TRUE(eventually([this] { return !engine_running(); }, 10s)) << "the engine is stopped";
}

}  // namespace
}  // namespace qv::testing
