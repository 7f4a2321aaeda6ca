/*
 * Builds the DriverUnderTest for each system, along with the helpers the driver suites share. The
 * native entry comes from build-time constants. The Windows entry is read from a key=value listing
 * that the Windows build writes, and it is refused with a reason when that listing or its programs
 * are missing. DriverTest::SetUp picks the entry for the test's parameter; when there is none it
 * skips the test, or fails it if QV_REQUIRE_WINDOWS_DRIVER is 1. Paths, command lines and
 * environment entries all pass through the entry, and running processes are found by scanning the
 * command lines in /proc.
 */
#include "driver_under_test.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "core_test.hpp"

namespace qv::testing {
namespace {

// Written by the Windows build (tests/harness/CMakeLists.txt): "driver=", "engine=" and one
// "launcher=" line per word of the command that runs its programs under Wine.
Expected<DriverUnderTest, std::string> windows_driver() {
  // QV_WINDOWS_DRIVER_SUITE is a path fixed at build time; an unreadable or absent file gives the
  // refusal below, not an exception.
  const std::filesystem::path listing = QV_WINDOWS_DRIVER_SUITE;
  std::ifstream in(listing);
  if (!in) return unexpected("no Windows build: " + listing.string() + " is missing (scripts/build windows)");
  DriverUnderTest d;
  d.system = DriverSystem::Windows;
  std::filesystem::path program;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    // Lines without '=' are ignored. A repeated "driver" or "engine" key keeps its last value,
    // while "launcher" lines accumulate in file order.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "launcher") d.command.push_back(value);
    else if (key == "driver") program = value;
    else if (key == "engine") d.engine = value;
  }
  // Both programs must be named and present on disk; the launcher words are not checked here.
  for (const auto& needed : {program, d.engine}) {
    if (needed.empty() || !std::filesystem::exists(needed))
      return unexpected("the Windows build in " + listing.parent_path().string() + " has no driver or stand-in engine (scripts/build windows)");
  }
  // The driver goes after every launcher word, so argv() later yields launcher words, then the
  // driver, then the test's arguments.
  d.command.push_back(program.string());
  d.engine_file_name = "sing-box.exe";
  d.engine_logs_stop = false;
  d.termination_signals = {SIGINT};
  // Wine's own process ends on these without the program's say.
  d.fatal_signals = {SIGKILL, SIGTERM, SIGHUP};
  // The blob's version, a DWORD 1; the provider id that follows is Wine's own under Wine.
  d.session_file_header = std::string("\x01\x00\x00\x00", 4);
  return d;
}

}  // namespace

// copy_file with default options throws if the target already exists, so this is called once per
// fresh resource folder.
void DriverUnderTest::install_engine(const std::filesystem::path& resource_dir) const {
  std::filesystem::create_directories(resource_dir / "binaries");
  std::filesystem::copy_file(engine, resource_dir / "binaries" / engine_file_name);
}

std::string DriverUnderTest::path(const std::filesystem::path& p) const {
  if (system == DriverSystem::Native) return p.string();
  // absolute() first, so a relative path is resolved against the test's working directory;
  // /tmp/r/data becomes Z:\tmp\r\data after the slashes are turned.
  std::string text = "Z:" + std::filesystem::absolute(p).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

std::vector<std::string> DriverUnderTest::argv(const std::vector<std::string>& args) const {
  // A copy of the launcher and driver words, with the test's arguments appended in their given
  // order.
  std::vector<std::string> all = command;
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

std::vector<std::string> DriverUnderTest::environment() const {
  std::vector<std::string> entries{"QV_FAKE_ENGINE_LOG=" + path(engine_log_path())};
  // Wine names Linux files in the locale's character set: UTF-8, as the tests name them.
  if (system == DriverSystem::Windows) entries.emplace_back("LC_ALL=C.UTF-8");
  return entries;
}

Expected<DriverUnderTest, std::string> driver_for(DriverSystem system) {
  if (system == DriverSystem::Windows) return windows_driver();
  DriverUnderTest d;
  // Native: the harness program alone, with no launcher in front of it.
  d.command = {QV_HARNESS};
  d.engine = QV_FAKE_ENGINE;
  d.engine_file_name = "sing-box";
  d.termination_signals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
  d.fatal_signals = {SIGKILL, SIGUSR1, SIGALRM};
  d.session_file_header = "\x01";
  return d;
}

std::string system_name(DriverSystem system) { return system == DriverSystem::Native ? "native" : "windows"; }

void DriverTest::SetUp() {
  auto found = driver_for(GetParam());
  if (found) {
    driver = std::move(*found);
    return;
  }
  // Only the exact value "1" turns the skip into a failure; any other value, or none, still skips.
  const char* required = std::getenv("QV_REQUIRE_WINDOWS_DRIVER");
  if (required != nullptr && std::string(required) == "1") FAIL() << found.error();
  GTEST_SKIP() << found.error();
}

std::vector<int> processes_with_argument(const std::string& argument) {
  std::vector<int> found;
  std::error_code ec;
  // With the error_code overload, failing to open /proc yields an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries are processes; names such as "self" are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // cmdline holds the arguments separated by NUL bytes; a process that ends during the scan
    // reads as empty and is not listed.
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) {
      if (arg == argument) {
        // Stops at the first match, so a pid is listed once even if the argument appears twice.
        found.push_back(std::stoi(name));
        break;
      }
    }
  }
  return found;
}

}  // namespace qv::testing
