// The program's window under a private X display with a window manager: one instance
// serves the checks of the window, the page, the bridge and the second start.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "json/json.hpp"
#include "shell/injected_scripts.hpp"
#include "stand_ins.hpp"
#include "support/temp_dir.hpp"
#include "x_session.hpp"

namespace qv::testing {
namespace {

// The exact title the window search matches, anchored at both ends; the setup and the second-start
// test both find the program's window by it.
const std::string kTitle = "Quorvanta VPN";
// The deep link given as the single link argument of both starts; the permission test expects the
// deep-link facility to report exactly this value.
const std::string kLink = "quorvanta://payment/done";

// The parsed report file: checks keyed by their "check" member, and the names of bridge calls in
// the order the file lists them.
struct Report {
  std::map<std::string, Json> checks;
  std::vector<std::string> calls;
};

// Re-reads the whole file on each call, so callers always see the newest lines. A line "call
// try_resume_session {...}" adds "try_resume_session", the text from the sixth character to the
// next space or the line's end. Any other line that parses as a JSON object is stored under its
// "check" value, and a later line with the same name replaces an earlier one. Lines that are
// neither are skipped.
Report read_report(const std::filesystem::path& path) {
  Report report;
  std::istringstream lines(read_text(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("call ")) {
      report.calls.push_back(line.substr(5, line.find(' ', 5) - 5));
    } else if (auto json = read_json(line); json && json->is_object()) {
      report.checks[json->value("check", "")] = *json;
    }
  }
  return report;
}

// -1 marks a value that xwininfo's output did not contain.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool viewable = false;
};

// Returns the integer after the first occurrence of `name`, with std::stoi skipping the spaces
// between. For example, "  Width: 400" with "Width:" gives 400. An absent name gives -1.
int field(const std::string& text, const std::string& name) {
  auto at = text.find(name);
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size()));
}

// One program instance, one display and one folder tree serve every test in the suite, so the
// state is held in static pointers made in SetUpTestSuite. Tests run in declaration order by
// default, and the later ones move the pointer, drag windows onto the page and minimise the
// window.
class RunningApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x = new XSession(/*window_manager=*/true);
    root = new TempDir;
    make_user_folders(root->path());
    install_default_opener(root->path());
    // The program gets the deep link, the report file to write its checks to and the page check
    // script to run. It has only the session's environment, and its output goes to two files under
    // the root.
    app = new ChildRun({QV_SHELL_TEST_APP, kLink, "--test-report=" + report_path().string(),
                        std::string("--test-eval=") + QV_PAGE_CHECKS_JS},
                       x->env(root->path()), root->path() / "app.out", root->path() / "app.err");
    // A window that never appears leaves 0, which each window test asserts against instead of the
    // setup failing.
    window = x->wait_for_window(kTitle, 90s).value_or(0);
    // The page script writes a "done" check after all its others; until that line appears,
    // checks_done stays false and check() records a failure.
    checks_done = eventually([] { return read_report(report_path()).checks.count("done") == 1; }, 120s);
  }

  static void TearDownTestSuite() {
    // Closing as the close button does lets the program end by itself, so its exit code can be
    // expected to be 0. A timed-out wait yields no code and fails the expectation, and deleting
    // the ChildRun then kills the program.
    if (window) x->request_close(window);
    auto code = app->wait(60s);
    EXPECT_EQ(code, 0) << read_text(root->path() / "app.err");
    // Deleted in this order, so the program stops before its folders are removed and the display
    // outlives both.
    delete app;
    delete root;
    delete x;
  }

  static std::filesystem::path report_path() { return root->path() / "report.txt"; }

  // Position, size and map state as xwininfo reports them; the window counts as viewable only when
  // the output contains IsViewable.
  Geometry geometry() const {
    const std::string info = x->tool({"xwininfo", "-id", std::to_string(window)});
    return {field(info, "Absolute upper-left X:"), field(info, "Absolute upper-left Y:"), field(info, "Width:"),
            field(info, "Height:"), info.find("IsViewable") != std::string::npos};
  }

  // Reads the report afresh and gives the named check, or a default Json when the page never wrote
  // it.
  Json check(const std::string& name) const {
    EXPECT_TRUE(checks_done) << read_text(root->path() / "app.out") << read_text(root->path() / "app.err");
    auto report = read_report(report_path());
    auto it = report.checks.find(name);
    return it == report.checks.end() ? Json() : it->second;
  }

  static XSession* x;
  static TempDir* root;
  static ChildRun* app;
  static unsigned long window;
  static bool checks_done;
};

XSession* RunningApp::x = nullptr;
TempDir* RunningApp::root = nullptr;
ChildRun* RunningApp::app = nullptr;
unsigned long RunningApp::window = 0;
bool RunningApp::checks_done = false;

TEST_F(RunningApp, WindowIsFixedAtItsSizeAndCentred) {
  ASSERT_NE(window, 0u) << read_text(root->path() / "app.err");
  Geometry g = geometry();
  EXPECT_EQ(g.width, 400);
  EXPECT_EQ(g.height, 660);
  // The window manager's frame shifts the content a little; the window is centred on
  // the 1280 x 1024 screen within that.
  EXPECT_NEAR(g.x + 200, 640, 20);
  // For example, a window at x 440 has its middle at 440 + 200 = 640, the screen's middle. The
  // vertical tolerance is wider to allow for the frame's title bar.
  EXPECT_NEAR(g.y + 330, 512, 40);

  // Equal minimum and maximum size hints are what keep the window manager from resizing the
  // window.
  const std::string hints = x->tool({"xprop", "-id", std::to_string(window), "WM_NORMAL_HINTS"});
  EXPECT_NE(hints.find("minimum size: 400 by 660"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 400 by 660"), std::string::npos) << hints;

  // A resize request to 700 x 900 must leave the window at its fixed size half a second later.
  x->tool({"xdotool", "windowsize", std::to_string(window), "700", "900"});
  std::this_thread::sleep_for(500ms);
  g = geometry();
  EXPECT_EQ(g.width, 400);
  EXPECT_EQ(g.height, 660);

  const std::string icon = x->tool({"xprop", "-id", std::to_string(window), "_NET_WM_ICON"});
  EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon;
}

TEST_F(RunningApp, WindowClassIsTheOneTheDesktopEntryNames) {
  ASSERT_NE(window, 0u);
  std::string startup_class;
  // The expected class is read from the desktop entry file itself, so the test follows whatever
  // StartupWMClass that file names.
  std::istringstream entry(read_text(QV_DESKTOP_ENTRY));
  for (std::string line; std::getline(entry, line);)
    if (line.starts_with("StartupWMClass=")) startup_class = line.substr(line.find('=') + 1);
  ASSERT_EQ(startup_class, "quorvanta-vpn");
  // Instance name and class, as a desktop matches a window to its entry.
  EXPECT_EQ(x->tool({"xprop", "-id", std::to_string(window), "WM_CLASS"}),
            "WM_CLASS(STRING) = \"" + startup_class + "\", \"" + startup_class + "\"\n");
}

TEST_F(RunningApp, PageRendersAndResumesTheSession) {
  ASSERT_TRUE(checks_done);
  // The page asks once whether a session goes on (the test script's own calls may come
  // before it: the script starts when the first load has finished).
  auto calls = read_report(report_path()).calls;
  // Counting one name, rather than comparing the whole list, lets the check script's own calls
  // appear any number of times.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "try_resume_session"), 1) << ::testing::PrintToString(calls);

  // The sign-in screen: the page's dark background with its drawn controls.
  Geometry g = geometry();
  // The screenshot is kept in the test output folder, so a failing run can be inspected
  // afterwards.
  const auto shot_dir = std::filesystem::path(QV_TEST_OUTPUT_DIR);
  std::filesystem::create_directories(shot_dir);
  const auto shot = shot_dir / "window.png";
  x->tool({"import", "-window", "root", shot.string()});
  // ImageMagick geometry WxH+X+Y, for example "400x660+440+182", crops the screenshot to the
  // window's content.
  const std::string crop = std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
                           "+" + std::to_string(g.y);
  // "%k" prints the number of distinct colours; more than 50 shows the page drew text and controls
  // rather than a flat fill.
  const std::string colours = x->tool({"convert", shot.string(), "-crop", crop, "-format", "%k", "info:"});
  EXPECT_GT(std::atoi(colours.c_str()), 50) << "screenshot " << shot;
  // One pixel near the window's lower left, at (x + 5, y + 600), which the sign-in screen leaves
  // as background; "txt:-" prints it with its hex value.
  const std::string corner = x->tool({"convert", shot.string(), "-crop",
                                      "1x1+" + std::to_string(g.x + 5) + "+" + std::to_string(g.y + 600), "txt:-"});
  EXPECT_NE(corner.find("#0A0A0C"), std::string::npos) << corner;
}

TEST_F(RunningApp, IndexCarriesThePolicyWithTheScriptHashes) {
  Json served = check("served-index");
  EXPECT_EQ(served.value("status", 0), 200);
  EXPECT_EQ(served.value("type", ""), "text/html; charset=utf-8");
  const auto& hashes = shell::injected_script_hashes();
  ASSERT_EQ(hashes.size(), 2u);
  // The configured policy is written once, in the file the page's browser tests serve the
  // page under, so that they test it under the program's own policy.
  std::string configured = read_text(QV_PAGE_TEST_POLICY);
  while (!configured.empty() && configured.back() == '\n') configured.pop_back();
  // With trailing newlines stripped, the file must hold exactly this policy.
  EXPECT_EQ(configured,
            "default-src 'self'; img-src 'self' data: asset: https://asset.localhost; style-src 'self' 'unsafe-inline'");
  // The served header is the configured policy plus a script-src allowing 'self' and both injected
  // script hashes, in the order injected_script_hashes gives them.
  EXPECT_EQ(served.value("csp", ""), configured + "; script-src 'self' " + hashes[0] + " " + hashes[1]);

  Json inline_script = check("inline-script");
  // The defaults given to value() are the failing values (ran true here, status 0, wrong -1
  // below), so a check that lacks a field fails instead of passing.
  EXPECT_EQ(inline_script.value("ran", true), false);
  EXPECT_FALSE(inline_script.value("violations", Json::array()).empty()) << inline_script;

  EXPECT_EQ(check("missing-asset").value("status", 0), 404);
}

TEST_F(RunningApp, BridgeAnswersConcurrentCallsEachWithItsOwnResult) {
  Json c = check("concurrent-calls");
  // All 50 concurrent calls must come back and none with another call's result. The statuses list
  // must hold 10 successful replies.
  EXPECT_EQ(c.value("answered", 0), 50) << c;
  EXPECT_EQ(c.value("wrong", -1), 0) << c;
  ASSERT_EQ(c.value("statuses", Json::array()).size(), 10u);
  for (const auto& status : c["statuses"]) {
    EXPECT_EQ(status.value("ok", false), true) << status;
    EXPECT_EQ(status["value"].value("state", ""), "disconnected") << status;
  }
}

TEST_F(RunningApp, PermissionSetRefusesAndAnswers) {
  // Each member is the reply to one refused or unknown call. The error texts are compared in full,
  // so any change in the bridge's wording fails this test; only badArgs is compared by its prefix.
  Json r = check("refused-and-unknown");
  EXPECT_EQ(r["alwaysOnTop"].value("error", Json()),
            "plugin:window|set_always_on_top not allowed on window \"main\": the permission set does not grant it");
  EXPECT_EQ(r["log"].value("ok", true), false);
  EXPECT_EQ(r["allowedNotOffered"].value("error", Json()), "Command plugin:window|inner_size not found");
  EXPECT_EQ(r["unknownOwn"].value("error", Json()), "Command Vpn_status not found");
  EXPECT_TRUE(r["badArgs"].value("error", std::string()).starts_with("invalid args `sessionId` for command `revoke_session`"))
      << r["badArgs"];
  EXPECT_EQ(r["openerOutOfScope"].value("error", Json()), "Not allowed to open url file:///etc/passwd");
  // The single link argument of this start is the deep-link facility's current link.
  EXPECT_EQ(r["deepLink"].value("value", Json()), Json::array({kLink}));
}

TEST_F(RunningApp, ListenedEventsReachTheHandlerUntilUnlistened) {
  Json e = check("events");
  ASSERT_EQ(e["listen"].value("ok", false), true) << e;
  ASSERT_TRUE(e["listen"]["value"].is_number_unsigned()) << e;
  // The listen reply carries the listener id. The handler must have heard exactly one event, with
  // that id, so an event delivered after unlistening would add a second entry and fail.
  Json expected = {{"event", "test://ping"}, {"id", e["listen"]["value"]}, {"payload", {{"n", 1}}}};
  EXPECT_EQ(e["heard"], Json::array({expected}));
}

TEST_F(RunningApp, LinkOpenerTakesOverQualifyingClicksOnly) {
  Json clicks = check("link-clicks");
  const Json expected = {{"blankHttps", true}, {"ctrlHttp", true},  {"shiftMailto", true},
                         {"blankTel", true},   {"plain", false},    {"alt", false},
                         {"meta", false},      {"middle", false},   {"otherScheme", false},
                         {"handledByPage", "handled by the page"}};
  // The check's own name member is removed so the rest compares as a whole: four clicks taken
  // over, five left alone, and one the page handled itself.
  clicks.erase("check");
  EXPECT_EQ(clicks, expected);

  // The taken-over links went to the desktop's default program, and only those.
  const std::vector<std::string> opened_expected{"http://pay.example/ctrl", "https://pay.example/blank",
                                                 "mailto:a@pay.example", "tel:+100"};
  std::vector<std::string> opened;
  // Waits up to 30 s until the opener's file holds at least as many lines as expected; the checks
  // below then require exactly these four.
  eventually(
      [&] {
        std::istringstream lines(read_text(opened_links_file(root->path())));
        opened.clear();
        for (std::string line; std::getline(lines, line);) opened.push_back(line);
        std::sort(opened.begin(), opened.end());
        return opened.size() >= opened_expected.size();
      },
      30s);
  std::this_thread::sleep_for(300ms);  // nothing more arrives
  EXPECT_EQ(opened.size(), opened_expected.size());
  EXPECT_EQ(opened, opened_expected);
}

TEST_F(RunningApp, NavigationAwayFromThePageIsRefused) {
  ASSERT_TRUE(checks_done);
  // The page script tries after its other checks; a page replaced never reports.
  Json navigation;
  ASSERT_TRUE(eventually(
      [&] {
        // A missing entry comes back from operator[] as null, so the wait goes on until the page
        // has written an object.
        navigation = read_report(report_path()).checks["navigation-away"];
        return navigation.is_object();
      },
      30s))
      << "the page was replaced";
  // The page must still be at the program's index URL, and the page URL it reported must be the
  // same.
  EXPECT_EQ(navigation.value("now", ""), "qvapp://localhost/index.html") << navigation;
  EXPECT_EQ(navigation.value("page", ""), navigation.value("now", "")) << navigation;
  EXPECT_EQ(navigation.value("stillThere", false), true) << navigation;
}

// A file or a link dragged from another program with real X input and dropped onto the
// page: the page sees the drag, and stays.
TEST_F(RunningApp, ADroppedFileOrLinkLeavesThePageInPlace) {
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(checks_done);
  const auto file = root->path() / "dropped.txt";
  std::ofstream(file) << "a dropped file\n";
  // The page's running count of drag enters, 0 while none has been reported.
  const auto drag_enters = [] {
    const Json entered = read_report(report_path()).checks["drag-entered"];
    return entered.is_object() ? entered.value("count", 0) : 0;
  };
  const Geometry app = geometry();
  // Two drops in turn: a local file URI and an https link.
  for (const std::string& uri : {"file://" + file.string(), std::string("https://127.0.0.1:9/dropped-link")}) {
    // The count before this drop, so each iteration needs a drag enter of its own.
    const int entered = drag_enters();
    ChildRun source({QV_DRAG_SOURCE, uri}, x->env(root->path()), root->path() / "drag.out", root->path() / "drag.err");
    auto from = x->wait_for_window("qv drag source", 60s);
    ASSERT_TRUE(from) << read_text(root->path() / "drag.err");
    // The drag source is placed left of the program's window, 100 px below its top, so the press
    // point below falls inside the source.
    x->tool({"xdotool", "windowmove", "--sync", std::to_string(*from), "100", std::to_string(app.y + 100)});
    std::this_thread::sleep_for(500ms);
    // Pressed in the source, moved onto the page in steps (as a hand does), released there.
    const int start_y = app.y + 200;
    x->tool({"xdotool", "mousemove", "200", std::to_string(start_y), "mousedown", "1"});
    for (int step = 1; step <= 10; ++step) {
      std::this_thread::sleep_for(100ms);
      // The pointer moves in ten steps from x 200 to app.x + 200, the window's middle column, and
      // 20 px down per step. With app.x 440, step 5 is at 200 + 5 * 440 / 10 = 420.
      x->tool({"xdotool", "mousemove", std::to_string(200 + step * (app.x + 200 - 200) / 10),
               std::to_string(start_y + step * 20)});
    }
    std::this_thread::sleep_for(500ms);
    x->tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(eventually([&] { return drag_enters() > entered; }, 10s)) << uri << ": no drag reached the page (or the page went first)";
    std::this_thread::sleep_for(2s);  // a navigation let through has replaced the page by now

    const auto shot = root->path() / "after-drop.png";
    x->tool({"import", "-window", "root", shot.string()});
    // The same background pixel as in the sign-in check; a page replaced by the dropped resource
    // would show another colour there.
    const std::string pixel = x->tool({"convert", shot.string(), "-crop",
                                       "1x1+" + std::to_string(app.x + 5) + "+" + std::to_string(app.y + 600), "txt:-"});
    EXPECT_NE(pixel.find("#0A0A0C"), std::string::npos) << uri << ": " << pixel;
    // The source is ended and its window must be gone before the next drop, so the next
    // wait_for_window cannot find the old one.
    source.terminate();
    source.wait(30s);
    ASSERT_TRUE(eventually([&] { return x->find_windows("qv drag source").empty(); }, 30s));
  }
}

TEST_F(RunningApp, SecondStartRaisesTheRunningWindowAndEnds) {
  ASSERT_NE(window, 0u);
  // --sync waits for the minimise to happen; the map state must then stop being viewable.
  x->tool({"xdotool", "windowminimize", "--sync", std::to_string(window)});
  ASSERT_TRUE(eventually([&] { return !geometry().viewable; }, 30s));

  // A second start with the same link must end with code 0 by itself while the first instance
  // keeps running.
  ChildRun second({QV_SHELL_TEST_APP, kLink}, x->env(root->path()), root->path() / "second.out",
                  root->path() / "second.err");
  EXPECT_EQ(second.wait(60s), 0) << read_text(root->path() / "second.err");
  // The first instance must have restored its window and made it the active one, and no second
  // window with the title may exist.
  EXPECT_TRUE(eventually([&] { return geometry().viewable; }, 30s));
  EXPECT_TRUE(eventually([&] { return x->tool({"xdotool", "getactivewindow"}) == std::to_string(window) + "\n"; }, 30s));
  EXPECT_EQ(x->find_windows(kTitle).size(), 1u);
}

}  // namespace
}  // namespace qv::testing
