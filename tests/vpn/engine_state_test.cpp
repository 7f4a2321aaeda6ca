#include "vpn/engine_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/testing/process_probe.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "vpn/singbox_config.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/system_text.hpp"
#else
#include <stdlib.h>
#endif

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::process_gone;
using testing::process_id;
namespace fs = std::filesystem;

const std::string kLinkA = "vless://uuid-a@a.example:443?pbk=KA&sid=01#Server%20A";
const std::string kLinkB = "vless://uuid-b@b.example:8443?pbk=KB&sid=02&type=grpc&serviceName=g#Server%20B";
#ifdef _WIN32
constexpr bool kWindows = true;
const std::string kEngineName = "sing-box.exe";
const std::string kNotFound = "sing-box.exe not found \xE2\x80\x94 run scripts/fetch-sidecars first";
// What the stand-in sees of its standard streams.
const std::string kStreams = "std=null,null,null";
#else
constexpr bool kWindows = false;
const std::string kEngineName = "sing-box";
const std::string kNotFound = "sing-box not found \xE2\x80\x94 run scripts/fetch-sidecars first";
const std::string kStreams = "fds=0,1,2";
#endif
// Ending an engine asks it first on POSIX (SIGTERM), and the stand-in logs that it was
// asked; Windows ends it at once (TerminateProcess), with nothing to log.
constexpr bool kEngineLogsItsStop = !kWindows;

// The system's text for a failure: POSIX's as given, on Windows the message of the error
// code (the codes of winerror.h, named here so that the tables read the same everywhere).
constexpr unsigned long kErrorAccessDenied = 5;
constexpr unsigned long kErrorAlreadyExists = 183;
constexpr unsigned long kErrorBadExeFormat = 193;
std::string says(const char* posix_text, unsigned long windows_code) {
#ifdef _WIN32
  (void)posix_text;
  return system_error_text(windows_code);
#else
  (void)windows_code;
  return posix_text;
#endif
}

// What the system says when asked to start a folder as a program (Windows and Wine word it
// differently).
std::string text_for_starting_a_folder() {
  testing::TempDir tmp;
  auto started = ChildProcess::start(tmp.path(), {});
  return started ? std::string("(started)") : started.error();
}

// The client passes its environment on to the engine.
void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  ::SetEnvironmentVariableW(fs::path(name).c_str(), fs::path(std::u8string(value.begin(), value.end())).c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
  ::SetEnvironmentVariableW(fs::path(name).c_str(), nullptr);
#else
  ::unsetenv(name);
#endif
}

std::string text_of(const fs::path& file) {
  auto text = read_file(file);
  return text ? *text : std::string();
}

std::vector<std::vector<std::string>> split_log(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    lines.push_back(std::move(fields));
  }
  return lines;
}

// A data folder, a resource folder with the stand-in engine, an empty fallback folder and
// the engine's event log, all under one temporary folder. The folders' names hold a space
// and non-ASCII letters, which reach the engine's command line.
struct Sandbox {
  Sandbox() {
    fs::create_directories(resources() / "binaries");
    fs::create_directories(fallback());
    fs::copy_file(QV_FAKE_ENGINE_PATH, engine());
  }
  fs::path data() const { return tmp.path() / u8"Donn\u00e9es locales"; }
  fs::path resources() const { return tmp.path() / "Program Files"; }
  fs::path engine() const { return resources() / "binaries" / kEngineName; }
  fs::path fallback() const { return tmp.path() / "fallback"; }
  fs::path log_path() const { return tmp.path() / "engine.log"; }
  fs::path config() const { return data() / "runtime" / "sb-config.json"; }

  testing::TempDir tmp;
  EngineFolders folders{data(), resources(), fallback()};
};

class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"QV_FAKE_ENGINE_EXIT_CODE", "QV_FAKE_ENGINE_EXIT_AFTER_MS", "QV_FAKE_ENGINE_IGNORE_SIGTERM"})
      unset_env(v);
    set_env("QV_FAKE_ENGINE_LOG", box_.log_path().string());
  }
  void TearDown() override {
    unset_env("QV_FAKE_ENGINE_LOG");
    // Never two engines at once: a stand-in that found another one running says so.
    for (const auto& line : log()) EXPECT_NE(line.at(0), "overlap");
  }

  fs::path config() const { return box_.config(); }
  std::vector<std::vector<std::string>> log() const { return split_log(text_of(box_.log_path())); }
  // Once an engine has logged its start it handles SIGTERM.
  bool wait_for_starts(std::size_t n) const {
    return eventually([&] {
      std::size_t starts = 0;
      for (const auto& l : log()) starts += l[0] == "start";
      return starts >= n;
    });
  }

  static std::string config_for(const std::string& link) {
    return write_json_pretty(build_engine_config(*parse_vless_link(link)));
  }

  Sandbox box_;
  EngineFolders& folders_ = box_.folders;
};

TEST_F(EngineStateTest, StartRunsTheEngineWithItsConfiguration) {
  EngineState engine;
  auto started = start_engine(engine, folders_, kLinkA, "id-a", "Server A");
  ASSERT_TRUE(started.has_value()) << started.error();

  const auto status = engine_status(engine);
  EXPECT_EQ(status.state, VpnState::Connected);
  EXPECT_EQ(status.server_id, "id-a");
  EXPECT_EQ(status.server_name, "Server A");
  EXPECT_EQ(status.error, std::nullopt);
  ASSERT_TRUE(status.connected_since.has_value());
  EXPECT_TRUE(std::regex_match(*status.connected_since,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)")))
      << *status.connected_since;
  EXPECT_EQ(engine_status(engine), status);

  EXPECT_EQ(engine.config_path, config());
  EXPECT_EQ(read_file(config()).value(), config_for(kLinkA));
  EXPECT_TRUE(engine_running(engine));
  ASSERT_TRUE(wait_for_starts(1));
  const auto line = log().at(0);
  ASSERT_EQ(line.size(), 6u);
  EXPECT_EQ(line[2], "run");
  EXPECT_EQ(line[3], "-c");
  EXPECT_EQ(line[4], config().string());
  EXPECT_EQ(line[5], kStreams);
}

TEST_F(EngineStateTest, SecondStartEndsTheFirstBeforeWritingItsFile) {
  EngineState engine;
  ASSERT_TRUE(start_engine(engine, folders_, kLinkA, "id-a", "Server A").has_value());
  ASSERT_TRUE(wait_for_starts(1));
  const auto first = process_id(*engine.child);

  ASSERT_TRUE(start_engine(engine, folders_, kLinkB, "id-b", "Server B").has_value());
  ASSERT_TRUE(wait_for_starts(2));
  EXPECT_TRUE(process_gone(first));
  auto events = log();
  if (kEngineLogsItsStop) {
    ASSERT_EQ(events.size(), 3u);
    // The first engine saw its own file, unchanged, when asked to end: the new one came later.
    EXPECT_EQ(events[1], (std::vector<std::string>{"stop", std::to_string(first), "config=same"}));
    events.erase(events.begin() + 1);
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0][0], "start");
  EXPECT_EQ(events[1][0], "start");
  EXPECT_EQ(events[1][1], std::to_string(process_id(*engine.child)));
  EXPECT_EQ(read_file(config()).value(), config_for(kLinkB));
  EXPECT_EQ(engine_status(engine).server_id, "id-b");
}

TEST_F(EngineStateTest, EngineThatEndedIsSeenByThePoll) {
  const struct {
    const char* what;
    const char* exit_code;
    const char* exit_after_ms;
    bool kill_it;
  } cases[] = {
      {"killed from outside", nullptr, nullptr, true},
      {"exits at once with an error", "3", nullptr, false},
      {"exits after a while", nullptr, "300", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.exit_code) set_env("QV_FAKE_ENGINE_EXIT_CODE", c.exit_code);
    if (c.exit_after_ms) set_env("QV_FAKE_ENGINE_EXIT_AFTER_MS", c.exit_after_ms);
    EngineState engine;
    // Starting does not wait for the engine to come up or stay up.
    ASSERT_TRUE(start_engine(engine, folders_, kLinkA, "id-a", "Server A").has_value());
    unset_env("QV_FAKE_ENGINE_EXIT_CODE");
    unset_env("QV_FAKE_ENGINE_EXIT_AFTER_MS");
    if (c.kill_it) {
      ASSERT_TRUE(testing::kill_from_outside(*engine.child));
    }
    EXPECT_TRUE(eventually([&] { return !engine_running(engine); }));
    EXPECT_FALSE(engine_running(engine));  // stays ended
    EXPECT_EQ(engine_status(engine).state, VpnState::Connected);  // noticing is the caller's business

    // Stopping what is left closes it and removes the file without complaint.
    stop_engine(engine);
    EXPECT_EQ(engine.child, nullptr);
    EXPECT_FALSE(fs::exists(config()));
  }
}

TEST_F(EngineStateTest, StopEndsTheEngineAndDeletesTheFileButKeepsTheState) {
  EngineState engine;
  stop_engine(engine);  // nothing to stop
  ASSERT_TRUE(start_engine(engine, folders_, kLinkA, "id-a", "Server A").has_value());
  ASSERT_TRUE(wait_for_starts(1));
  const auto pid = process_id(*engine.child);
  const auto before = engine_status(engine);

  stop_engine(engine);
  EXPECT_TRUE(process_gone(pid));
  EXPECT_EQ(engine.child, nullptr);
  EXPECT_EQ(engine.config_path, std::nullopt);
  EXPECT_FALSE(fs::exists(config()));
  if (kEngineLogsItsStop) {
    EXPECT_EQ(log().at(1).at(0), "stop");
  }
  EXPECT_EQ(engine_status(engine), before);
  EXPECT_FALSE(engine_running(engine));
}

TEST_F(EngineStateTest, BadLinkStopsTheRunningEngineAndLeavesTheState) {
  EngineState engine;
  ASSERT_TRUE(start_engine(engine, folders_, kLinkA, "id-a", "Server A").has_value());
  ASSERT_TRUE(wait_for_starts(1));
  const auto pid = process_id(*engine.child);
  const auto before = engine_status(engine);

  auto failed = start_engine(engine, folders_, "vless://no-port@host", "id-b", "Server B");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "missing port in vless link");
  EXPECT_TRUE(process_gone(pid));
  EXPECT_EQ(engine.child, nullptr);
  EXPECT_FALSE(fs::exists(config()));
  EXPECT_EQ(engine_status(engine), before);
}

TEST_F(EngineStateTest, FallbackFolderIsUsedWhenTheResourceFolderHasNoEngine) {
  fs::create_directories(box_.fallback() / "binaries");
  fs::rename(box_.engine(), box_.fallback() / "binaries" / kEngineName);
  EngineState engine;
  auto started = start_engine(engine, folders_, kLinkA, "id-a", "Server A");
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_TRUE(wait_for_starts(1));
}

TEST_F(EngineStateTest, FailuresGiveTheirTextsAndLeaveTheRecordAsItWas) {
  const struct {
    const char* what;
    std::function<void(Sandbox&)> arrange;
    std::string expected;
    bool file_stays;  // written before the failing step, and not recorded
    std::string link = kLinkA;
    bool posix_only = false;
  } cases[] = {
      {"not a link", [](Sandbox&) {}, "not a vless:// link", false, "http://x@h:1"},
      {"no engine anywhere", [](Sandbox& b) { fs::remove(b.engine()); }, kNotFound, true},
      {"data folder unknown", [](Sandbox& b) { b.folders.app_local_data = unexpected(std::string("unknown path")); }, "unknown path", false},
      {"runtime folder blocked by a file",
       [](Sandbox& b) {
         fs::create_directories(b.data());
         std::ofstream(b.data() / "runtime") << "x";
       },
       says("Not a directory", kErrorAlreadyExists), false},
      {"configuration file blocked by a folder", [](Sandbox& b) { fs::create_directories(b.config()); },
       says("Is a directory", kErrorAccessDenied), false},
      {"resource folder unknown", [](Sandbox& b) { b.folders.resource = unexpected(std::string("no such folder")); },
       "resource dir not found: no such folder", true},
      // Windows has no permission to execute apart from reading.
      {"engine not executable",
       [](Sandbox& b) { fs::permissions(b.engine(), fs::perms::owner_read | fs::perms::owner_write); },
       "failed to start VPN engine: Permission denied", true, kLinkA, true},
      {"engine is no program", [](Sandbox& b) { std::ofstream(b.engine(), std::ios::trunc) << "no program"; },
       "failed to start VPN engine: " + says("Exec format error", kErrorBadExeFormat), true},
      // Anything of that name counts as found; starting it then fails.
      {"engine name is a folder",
       [](Sandbox& b) {
         fs::remove(b.engine());
         fs::create_directories(b.engine());
       },
       "failed to start VPN engine: " + (kWindows ? text_for_starting_a_folder() : "Permission denied"), true},
  };
  for (const auto& c : cases) {
    if (kWindows && c.posix_only) continue;
    SCOPED_TRACE(c.what);
    Sandbox box;
    c.arrange(box);
    EngineState engine;
    engine.state = VpnState::Error;
    engine.server_id = "old-id";
    engine.server_name = "Old";
    engine.connected_since = "2020-01-01T00:00:00+00:00";
    engine.last_error = "earlier failure";
    const auto before = engine_status(engine);

    auto failed = start_engine(engine, box.folders, c.link, "id", "N");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), c.expected);
    EXPECT_EQ(engine_status(engine), before);
    EXPECT_EQ(engine.child, nullptr);
    EXPECT_EQ(engine.config_path, std::nullopt);
    EXPECT_EQ(fs::is_regular_file(box.config()), c.file_stays);
    if (c.file_stays) {
      EXPECT_EQ(read_file(box.config()).value(), config_for(kLinkA));
    }
  }
}

TEST_F(EngineStateTest, ResetAndErrorAfterAConnection) {
  EngineState engine;
  ASSERT_TRUE(start_engine(engine, folders_, kLinkA, "id-a", "Server A").has_value());
  const auto connected = engine_status(engine);

  set_engine_error(engine, "VPN engine exited unexpectedly");
  auto status = engine_status(engine);
  EXPECT_EQ(status.state, VpnState::Error);
  EXPECT_EQ(status.error, "VPN engine exited unexpectedly");
  EXPECT_EQ(status.server_id, connected.server_id);
  EXPECT_EQ(status.server_name, connected.server_name);
  EXPECT_EQ(status.connected_since, connected.connected_since);
  EXPECT_EQ(engine.child, nullptr);
  EXPECT_FALSE(fs::exists(config()));

  reset_engine(engine);
  EXPECT_EQ(engine_status(engine), VpnStatus{});
}

TEST_F(EngineStateTest, ReleasingTheRecordStopsTheEngine) {
  std::int64_t pid = 0;
  {
    EngineState engine;
    ASSERT_TRUE(start_engine(engine, folders_, kLinkA, "id-a", "Server A").has_value());
    ASSERT_TRUE(wait_for_starts(1));
    pid = process_id(*engine.child);
  }
  EXPECT_TRUE(process_gone(pid));
  EXPECT_FALSE(fs::exists(config()));
  if (kEngineLogsItsStop) {
    EXPECT_EQ(log().at(1), (std::vector<std::string>{"stop", std::to_string(pid), "config=same"}));
  }

  // Moving a record over a running one releases the running engine too.
  EngineState a, b;
  ASSERT_TRUE(start_engine(a, folders_, kLinkA, "id-a", "Server A").has_value());
  ASSERT_TRUE(wait_for_starts(2));
  const auto replaced = process_id(*a.child);
  a = std::move(b);
  EXPECT_TRUE(process_gone(replaced));
  EXPECT_EQ(engine_status(a), VpnStatus{});
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A folder link, or why this system makes none (Wine makes no links).
std::optional<std::string> link_folder(const fs::path& place, const fs::path& target) {
  std::error_code ec;
  fs::create_directory_symlink(target, place, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

// Neither the data folder nor "runtime" is followed when it is a link: the configuration is
// written into a real folder, and a link planted after the start keeps the stop from
// deleting a file of the same name elsewhere.
TEST_F(EngineStateTest, LinksAtTheDataOrRuntimeFolderAreNotFollowed) {
  const fs::path elsewhere = box_.tmp.path() / "elsewhere";
  const fs::path runtime = box_.data() / "runtime";
  for (const fs::path& place : {box_.data(), runtime}) {
    SCOPED_TRACE(place.filename());
    fs::remove_all(box_.data());
    fs::remove_all(elsewhere);
    // Where the link would lead the configuration file.
    const fs::path precious = elsewhere / fs::relative(config(), place);
    fs::create_directories(precious.parent_path());
    ASSERT_TRUE(write_file(precious, "precious").has_value());
    fs::create_directories(place.parent_path());
    if (auto why = link_folder(place, elsewhere)) GTEST_SKIP() << "no folder links here: " << *why;

    EngineState engine;
    auto started = start_engine(engine, folders_, kLinkA, "id-a", "Server A");
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(is_own_dir(box_.data()));
    EXPECT_TRUE(is_own_dir(runtime));
    EXPECT_EQ(text_of(config()), config_for(kLinkA));
    EXPECT_EQ(text_of(precious), "precious");
    ASSERT_TRUE(wait_for_starts(1));

    // The same folder becomes a link while the engine runs.
    const fs::path moved = box_.tmp.path() / "moved";
    fs::remove_all(moved);
    fs::rename(place, moved);
    ASSERT_FALSE(link_folder(place, elsewhere));
    stop_engine(engine);
    EXPECT_EQ(text_of(precious), "precious");
    fs::remove(place);
    fs::remove_all(moved);
    fs::remove(box_.log_path());
  }
}

}  // namespace
}  // namespace qv
