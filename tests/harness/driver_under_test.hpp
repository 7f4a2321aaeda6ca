#pragma once
// Which qv-harness a test of the driver suite drives: the native build's, or the Windows
// build's qv-harness.exe under Wine. What differs between the two is this one table; the
// tests themselves are the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace qv::testing {

enum class DriverSystem { Native, Windows };

struct DriverUnderTest {
  DriverSystem system = DriverSystem::Native;
  // The launcher (none; Wine's runner and its prefix), then the driver program.
  std::vector<std::string> command;
  // The stand-in engine, placed in the resource folder's "binaries" as `engine_file_name`.
  std::filesystem::path engine;
  std::string engine_file_name;
  // Whether the stand-in writes a "stop" line when the driver ends it: POSIX asks it to end
  // (SIGTERM), Windows ends it at once (TerminateProcess).
  bool engine_logs_stop = true;
  // What the tests send the driver from outside, and its exit code is 128 + the number. Wine
  // hands a Windows program SIGINT as the console's Ctrl-C event; Ctrl-Break and the close
  // event cannot be sent to it from outside (no console window).
  std::vector<int> termination_signals;
  // Signals that end the driver outright, with no chance to stop the engine itself.
  std::vector<int> fatal_signals;
  // How a saved session file begins: the data protection's own header. POSIX: the format's
  // version byte; Windows: a DPAPI blob's version.
  std::string session_file_header;

  // Places the stand-in engine where the driver looks for it: `resource_dir`/binaries.
  void install_engine(const std::filesystem::path& resource_dir) const;
  // A path as the driver takes it: as it is, or on Wine's drive Z: (the Linux root).
  std::string path(const std::filesystem::path& path) const;
  // The command line that starts the driver with `args`.
  std::vector<std::string> argv(const std::vector<std::string>& args) const;
  // The environment the driver and its engine need besides the test's own: where the
  // stand-in engine logs, as a path the engine can open, and under Wine a UTF-8 locale.
  std::vector<std::string> environment() const;
};

// The driver of that system, or why it cannot run here (no Windows build yet).
Expected<DriverUnderTest, std::string> driver_for(DriverSystem system);

// "native" or "windows": the suffix of the tests' names.
std::string system_name(DriverSystem system);

// The fixture of the suite's tests: `driver` is the one of the test's parameter. Without a
// Windows build the Windows test is skipped, saying why; with QV_REQUIRE_WINDOWS_DRIVER=1 in
// the environment (scripts/test, after that build) it fails instead. A fixture's own SetUp
// calls this one first and returns when the test is skipped or failed.
class DriverTest : public ::testing::TestWithParam<DriverSystem> {
 protected:
  void SetUp() override;
  bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

  DriverUnderTest driver;
};

// Registers the fixture's tests for both drivers.
#define QV_FOR_BOTH_DRIVERS(Fixture)                                                                        \
  INSTANTIATE_TEST_SUITE_P(Drivers, Fixture,                                                                \
                           ::testing::Values(::qv::testing::DriverSystem::Native,                           \
                                             ::qv::testing::DriverSystem::Windows),                         \
                           [](const auto& info) { return ::qv::testing::system_name(info.param); })

// Process ids of the running processes that have `argument` among their arguments, as
// Linux sees them (a program under Wine shows its Windows arguments there).
std::vector<int> processes_with_argument(const std::string& argument);

}  // namespace qv::testing
