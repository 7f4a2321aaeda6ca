// A whole session of the real program (window, core and page) under a private X display
// with a window manager, against the demo account of the stand-in service and the
// stand-in engine beside the program. Each row of the table is one step: something done
// (by X input, through the page's test script, or from outside), then what must hold
// afterwards, waited for. A screenshot of the window after each step goes to
// test-output/walk/NN-<step>.png; on a failure the step is named, its screenshot kept and
// the logs copied to test-output/walk/logs/.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "json/json.hpp"
#include "stand_ins.hpp"
#include "support/temp_dir.hpp"
#include "x_session.hpp"

namespace qv::testing {
namespace {

const std::string kTitle = "Quorvanta VPN";
const std::string kEmail = "demo@quorvanta.example";
const std::string kPassword = "demo1234";
const std::string kCode = "246810";
// In the table, stands for the stand-in service's base URL.
const std::string kBase = "{base}";
constexpr auto kStepLimit = 60s;

enum class Engine {
  Running,           // the last engine started runs
  Ended,             // it is not running (killed from outside)
  StoppedByProgram,  // it was asked to stop while its configuration was there, and is gone
};

// What must hold after a step; what is left unset is not looked at.
struct Expect {
  std::vector<std::string> shown;             // texts on the page
  std::vector<std::string> gone;              // texts not on the page
  std::map<std::string, std::string> fields;  // text fields (by placeholder) and their values
  std::vector<std::string> called;            // commands the page called during the step
  std::vector<std::string> not_called;
  std::optional<bool> session_file;   // "session.bin" exists
  std::optional<bool> engine_config;  // "sb-config.json" exists
  std::optional<Engine> engine;
  std::optional<std::vector<std::string>> opened;  // every link the desktop's opener got so far
  std::optional<int> program_exit;                 // the program ended with this code
  std::optional<int> second_start_exit;            // the second start ended with this code
  bool raised = false;                             // the window is shown and is the active one
};

class Walk;
using Action = std::function<void(Walk&)>;

struct Step {
  std::string name;
  Action act;
  Expect expect;
};

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::istringstream in(read_text(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // "<pid> (<name>) <state> ...": a zombie has ended.
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] != 'Z';
}

std::string one_line(std::string text) {
  for (auto& c : text)
    if (c == '\n') c = '|';
  return text;
}

// The world of the walk: display, service, installed program, user folders; the
// program's instances one after the other.
class Walk {
 public:
  Walk()
      : x_(/*window_manager=*/true),
        service_(QV_FAKE_SERVICE, {"--demo", QV_DEMO_DATA, "--state", "expiring-trial-unused"}, root_.path()) {
    make_user_folders(root_.path());
    install_default_opener(root_.path());
    program_ = install_program(root_.path() / "app", QV_SHELL_TEST_APP, QV_FAKE_ENGINE);
    if (service_.base_url().empty()) throw std::runtime_error("the account service did not start");
  }

  // --- actions ---------------------------------------------------------------------------

  void start() {
    ++instance_;
    auto env = x_.env(root_.path());
    env["QV_FAKE_ENGINE_LOG"] = engine_log().string();
    app_.emplace(std::vector<std::string>{program_.string(), "--test-api=" + service_.base_url(),
                                          "--test-ca=" + service_.ca_file().string(),
                                          "--test-report=" + report().string(),
                                          std::string("--test-eval=") + QV_WALK_AGENT_JS,
                                          "--test-steps=" + steps().string()},
                 env, app_log("out"), app_log("err"));
    window_ = x_.wait_for_window(kTitle, 90s).value_or(0);
    if (window_ == 0) throw std::runtime_error("no window within 90 s");
  }

  // One action of the page's test script (walk_agent.js); gives what it answered.
  std::string page(Json action) {
    const std::string id = std::to_string(++action_id_);
    action["id"] = action_id_;
    std::ofstream(steps(), std::ios::app) << write_json(action) << "\n";
    std::string answer;
    const bool answered = eventually(
        [&] {
          for (const auto& line : lines_of(report())) {
            if (line == "did " + id || line.starts_with("did " + id + " ") || line.starts_with("fail " + id + " ")) {
              answer = line;
              return true;
            }
          }
          return false;
        },
        kStepLimit, 20ms);
    if (!answered) throw std::runtime_error("the page did not carry out " + write_json(action));
    if (answer.starts_with("fail ")) throw std::runtime_error("the page could not " + write_json(action) + ": " + answer);
    return answer.substr(std::min(answer.size(), 5 + id.size()));
  }

  // A real click of the mouse on the element's centre.
  void x_click(const std::string& selector, const std::string& text) {
    Json locate = {{"locate", selector}};
    if (!text.empty()) locate["text"] = text;
    std::istringstream at(page(locate));
    int cx = -1, cy = -1;
    if (!(at >> cx >> cy)) throw std::runtime_error("no position for " + selector);
    x_.tool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window_), std::to_string(cx),
             std::to_string(cy), "click", "1"});
  }

  // Real key presses into the window that has the focus.
  void x_type(const std::string& text) { x_.tool({"xdotool", "type", "--delay", "30", text}); }

  void kill_engine() {
    const pid_t pid = last_engine();
    if (pid <= 0) throw std::runtime_error("no engine was started");
    ::kill(pid, SIGKILL);
  }

  void close_window() { x_.request_close(window_); }

  // Minimizes the window, then starts the program a second time.
  void second_start() {
    x_.tool({"xdotool", "windowminimize", "--sync", std::to_string(window_)});
    if (!eventually([&] { return !viewable(); }, 30s)) throw std::runtime_error("the window was not minimized");
    ChildRun second({program_.string()}, x_.env(root_.path()), root_.path() / "second.out",
                    root_.path() / "second.err");
    second_exit_ = second.wait(kStepLimit);
    if (!second_exit_) throw std::runtime_error("the second start did not end within 60 s");
  }

  // --- checks ----------------------------------------------------------------------------

  void begin_step() {
    step_instance_ = instance_;
    step_report_lines_ = lines_of(report()).size();
  }

  // What of `e` does not hold (empty when everything does).
  std::string unmet(const Expect& e) {
    const auto snapshot = page_snapshot();
    const std::string text = snapshot.value("text", "");
    for (const auto& t : e.shown)
      if (text.find(t) == std::string::npos) return "the page does not show \"" + one_line(t) + "\"";
    for (const auto& t : e.gone)
      if (text.find(t) != std::string::npos) return "the page still shows \"" + one_line(t) + "\"";
    for (const auto& [placeholder, value] : e.fields) {
      const auto& fields = snapshot.contains("fields") ? snapshot["fields"] : Json::object();
      if (fields.value(placeholder, std::string("(no such field)")) != value)
        return "the field \"" + placeholder + "\" does not hold \"" + value + "\"";
    }
    const auto calls = calls_in_step();
    for (const auto& c : e.called)
      if (std::find(calls.begin(), calls.end(), c) == calls.end()) return "the page did not call " + c;
    for (const auto& c : e.not_called)
      if (std::find(calls.begin(), calls.end(), c) != calls.end()) return "the page called " + c;
    if (e.session_file && std::filesystem::exists(session_file()) != *e.session_file)
      return std::string("session.bin is ") + (*e.session_file ? "missing" : "still there");
    if (e.engine_config && std::filesystem::exists(engine_config()) != *e.engine_config)
      return std::string("sb-config.json is ") + (*e.engine_config ? "missing" : "still there");
    if (e.engine) {
      const pid_t pid = last_engine();
      const std::string told_to_stop = "stop\t" + std::to_string(pid) + "\tconfig=same";
      const auto log = lines_of(engine_log());
      switch (*e.engine) {
        case Engine::Running:
          if (pid <= 0 || !running(pid)) return "no engine runs";
          break;
        case Engine::Ended:
          if (pid > 0 && running(pid)) return "the engine " + std::to_string(pid) + " still runs";
          break;
        case Engine::StoppedByProgram:
          if (pid > 0 && running(pid)) return "the engine " + std::to_string(pid) + " still runs";
          if (std::find(log.begin(), log.end(), told_to_stop) == log.end())
            return "the engine " + std::to_string(pid) + " was not stopped by the program with its configuration in place";
          break;
      }
    }
    if (e.opened) {
      std::vector<std::string> expected;
      for (auto link : *e.opened) expected.push_back(link.replace(0, kBase.size(), service_.base_url()));
      if (lines_of(opened_links_file(root_.path())) != expected)
        return "the desktop's opener got " + ::testing::PrintToString(lines_of(opened_links_file(root_.path()))) +
               ", not " + ::testing::PrintToString(expected);
    }
    if (e.program_exit) {
      const auto code = app_->wait(0ms);
      if (code != e.program_exit) return code ? "the program ended with " + std::to_string(*code) : "the program runs";
    }
    if (e.second_start_exit && second_exit_ != e.second_start_exit)
      return "the second start ended with " + std::to_string(second_exit_.value_or(-1));
    if (e.raised) {
      if (!viewable()) return "the window is not shown";
      if (x_.tool({"xdotool", "getactivewindow"}) != std::to_string(window_) + "\n") return "the window is not active";
      if (x_.find_windows(kTitle).size() != 1) return "there is not exactly one window";
    }
    return "";
  }

  // Why waiting longer is of no use: the program ended when the step did not expect it.
  std::string broken(const Expect& e) {
    if (e.program_exit || !app_) return "";
    const auto code = app_->wait(0ms);
    return code ? "the program ended with code " + std::to_string(*code) : "";
  }

  // The end of the current instance's standard error, for a failure message.
  std::string program_errors() const {
    const auto lines = lines_of(app_log("err"));
    std::string tail;
    for (std::size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) tail += "    " + lines[i] + "\n";
    return tail;
  }

  bool has_window() { return window_ != 0 && app_ && !app_->wait(0ms); }

  // The window once two captures in a row are alike: the web view may hand its last
  // frame to the display a moment after the page drew it.
  void screenshot(const std::filesystem::path& file) const {
    auto capture = [&] { return x_.tool({"import", "-window", std::to_string(window_), "-strip", "png:-"}); };
    std::string last = capture(), now;
    eventually([&] { return (now = capture()) == last || (last = now, false); }, 10s, 50ms);
    std::ofstream(file, std::ios::binary) << now;
  }

  // The page as last reported, for a failure message.
  std::string shown_text() { return one_line(page_snapshot().value("text", "(nothing reported)")); }

  void keep_logs(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
      const auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".txt" || ext == ".out" || ext == ".err" || ext == ".log" ||
                                      ext == ".jsonl"))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
  }

 private:
  std::filesystem::path report() const { return root_.path() / ("report-" + std::to_string(instance_) + ".txt"); }
  std::filesystem::path steps() const { return root_.path() / ("steps-" + std::to_string(instance_) + ".jsonl"); }
  std::filesystem::path app_log(const std::string& ext) const {
    return root_.path() / ("app-" + std::to_string(instance_) + "." + ext);
  }
  std::filesystem::path engine_log() const { return root_.path() / "engine.log"; }
  std::filesystem::path data_folder() const { return root_.path() / "home/.local/share" / QV_APP_IDENTIFIER; }
  std::filesystem::path session_file() const { return data_folder() / "session.bin"; }
  std::filesystem::path engine_config() const { return data_folder() / "runtime/sb-config.json"; }

  Json page_snapshot() const {
    const auto lines = lines_of(report());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->starts_with("page "))
        if (auto json = read_json(std::string_view(*it).substr(5)); json && json->is_object()) return *json;
    return Json::object();
  }

  std::vector<std::string> calls_in_step() const {
    const auto lines = lines_of(report());
    std::vector<std::string> calls;
    for (std::size_t i = step_instance_ == instance_ ? step_report_lines_ : 0; i < lines.size(); ++i)
      if (lines[i].starts_with("call ")) calls.push_back(lines[i].substr(5, lines[i].find(' ', 5) - 5));
    return calls;
  }

  // The process of the last "start" line of the engine's log.
  pid_t last_engine() const {
    pid_t pid = 0;
    for (const auto& line : lines_of(engine_log()))
      if (line.starts_with("start\t")) pid = std::atoi(line.c_str() + 6);
    return pid;
  }

  bool viewable() const {
    return x_.tool({"xwininfo", "-id", std::to_string(window_)}).find("IsViewable") != std::string::npos;
  }

  TempDir root_;
  XSession x_;
  StandInService service_;
  std::filesystem::path program_;
  std::optional<ChildRun> app_;
  int instance_ = 0;
  unsigned long window_ = 0;
  int action_id_ = 0;
  std::optional<int> second_exit_;
  int step_instance_ = 0;
  std::size_t step_report_lines_ = 0;
};

// --- the table's words ---------------------------------------------------------------------

Action start() {
  return [](Walk& w) { w.start(); };
}
Action click(const std::string& selector, const std::string& text = "") {
  return [=](Walk& w) {
    Json action = {{"click", selector}};
    if (!text.empty()) action["text"] = text;
    w.page(action);
  };
}
Action type(const std::string& placeholder, const std::string& value) {
  return [=](Walk& w) { w.page({{"type", placeholder}, {"value", value}}); };
}
Action x_click(const std::string& selector, const std::string& text = "") {
  return [=](Walk& w) { w.x_click(selector, text); };
}
Action x_type(const std::string& text) {
  return [=](Walk& w) { w.x_type(text); };
}
Action kill_engine() {
  return [](Walk& w) { w.kill_engine(); };
}
Action close_window() {
  return [](Walk& w) { w.close_window(); };
}
Action second_start() {
  return [](Walk& w) { w.second_start(); };
}
Action nothing() {
  return [](Walk&) {};
}
Action in_turn(std::vector<Action> actions) {
  return [=](Walk& w) {
    for (const auto& a : actions) a(w);
  };
}

const std::string kSubmit = "button[type=submit]";
const std::string kConnect = ".qv-connect-circle";

// Each row names only what it looks at; GCC 12 would warn about every member left out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const std::vector<Step>& session_walk() {
  // The demo account starts with a subscription that ends in 2 days and an unused trial.
  static const std::vector<Step> steps = {
      {"sign-in", start(),
       {.shown = {"Войдите в аккаунт"}, .called = {"try_resume_session"}, .session_file = false}},
      {"email-typed",
       in_turn({x_click("input[placeholder=\"Почта\"]"), x_type(kEmail), type("Пароль", kPassword)}),
       {.fields = {{"Почта", kEmail}}}},
      {"device-code", x_click(kSubmit, "Войти"),
       {.shown = {"Новое устройство", "Код отправлен на " + kEmail}, .called = {"login"}, .session_file = false}},
      {"dashboard", in_turn({type("000000", kCode), click(kSubmit, "Подтвердить")}),
       {.shown = {"Отключено", "Нидерланды", "Осталось дней\n2\n", "Продлить подписку"},
        .called = {"verify_device", "get_subscription", "vpn_status"},
        .session_file = true}},
      {"connected", click(kConnect),
       {.shown = {"Подключено\nНидерланды"}, .called = {"connect_vpn"}, .engine_config = true,
        .engine = Engine::Running}},
      {"engine-killed", kill_engine(),
       {.shown = {"Ошибка подключения", "VPN engine exited unexpectedly"},
        .called = {"vpn_status"},
        .engine_config = false,
        .engine = Engine::Ended}},
      {"reconnected", click(kConnect),
       {.shown = {"Подключено"}, .gone = {"VPN engine exited unexpectedly"}, .called = {"connect_vpn"},
        .engine_config = true, .engine = Engine::Running}},
      {"disconnected", click(kConnect),
       {.shown = {"Отключено"}, .called = {"disconnect_vpn"}, .engine_config = false,
        .engine = Engine::StoppedByProgram}},
      {"plans", click("button", "Продлить подписку"),
       {.shown = {"Тарифы", "Пробный период", "Бесплатно", "1 месяц", "299₽"}, .called = {"get_plans"}}},
      {"trial-activated", click(".qv-plan-trial button", "Активировать"),
       {.shown = {"Осталось дней\n3\n"}, .called = {"create_payment", "get_subscription"},
        .opened = std::vector<std::string>{}}},
      {"plans-again", click("button", "Продлить подписку"), {.shown = {"Тарифы", "1 месяц"}}},
      {"payment-waiting", click(".qv-plan-card button", "Купить"),
       {.shown = {"Ожидаем оплату"}, .called = {"create_payment"},
        .opened = std::vector<std::string>{kBase + "/checkout/demo-pay-1"}}},
      {"paid", nothing(),
       {.shown = {"Осталось дней\n33\n"}, .gone = {"Продлить подписку"},
        .called = {"get_payment_status", "get_subscription"}}},
      {"settings", click("[aria-label=\"Настройки\"]"),
       {.shown = {"Настройки", kEmail, "это устройство", "iPhone 15 · Quorvanta VPN"}, .called = {"get_sessions"}}},
      {"device-revoked", click(".qv-session-row button", "Выйти"),
       {.shown = {"это устройство"}, .gone = {"iPhone 15"}, .called = {"revoke_session"}}},
      {"signed-out", click("button", "Выйти из аккаунта"),
       {.shown = {"Войдите в аккаунт"}, .called = {"logout"}, .session_file = false}},
      {"signed-in-again",
       in_turn({type("Почта", kEmail), type("Пароль", kPassword), click(kSubmit, "Войти"), type("000000", kCode),
                click(kSubmit, "Подтвердить")}),
       {.shown = {"Отключено", "Осталось дней\n33\n"}, .called = {"login", "verify_device"}, .session_file = true}},
      {"closed", close_window(), {.session_file = true, .program_exit = 0}},
      {"restarted-on-dashboard", start(),
       {.shown = {"Отключено", "Осталось дней\n33\n"},
        .called = {"try_resume_session", "get_subscription"},
        .not_called = {"login", "verify_device"}}},
      {"connected-after-restart", click(kConnect),
       {.shown = {"Подключено"}, .engine_config = true, .engine = Engine::Running}},
      {"raised-by-second-start", second_start(), {.second_start_exit = 0, .raised = true}},
      {"closed-with-engine", close_window(),
       {.engine_config = false, .engine = Engine::StoppedByProgram, .program_exit = 0}},
  };
  return steps;
}
#pragma GCC diagnostic pop

TEST(Walk, AWholeSessionThroughTheRealProgram) {
  const std::filesystem::path shots = QV_TEST_OUTPUT_DIR;
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  Walk walk;

  int n = 0;
  for (const auto& step : session_walk()) {
    ++n;
    const std::string label = (n < 10 ? "0" : "") + std::to_string(n) + "-" + step.name;
    const auto shot = shots / (label + ".png");

    std::string failure;
    try {
      walk.begin_step();
      step.act(walk);
      std::string missing, broken;
      eventually(
          [&] {
            missing = walk.unmet(step.expect);
            broken = walk.broken(step.expect);
            return missing.empty() || !broken.empty();
          },
          kStepLimit, 50ms);
      if (!missing.empty()) failure = (broken.empty() ? missing : broken) + "\n  the page shows: " + walk.shown_text();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (walk.has_window()) walk.screenshot(shot);
    if (!failure.empty()) {
      walk.keep_logs(shots / "logs");
      FAIL() << "step " << label << " failed: " << failure << "\n  screenshot: " << shot
             << "\n  logs: " << shots / "logs" << "\n  the program's last errors:\n"
             << walk.program_errors();
    }
  }
}

}  // namespace
}  // namespace qv::testing
