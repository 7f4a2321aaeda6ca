// qv_fake_engine: a stand-in for the proxy engine in tests. Copy it to
// "<resource dir>/binaries/sing-box" (Windows: "sing-box.exe"), or point the fallback
// folder at it.
//
// It insists on being called as the client calls the engine, "run" "-c" <file>, where the
// file is readable and holds JSON; otherwise it exits with code 2 at once. Then it runs
// until SIGTERM (exit code 0) or SIGKILL; on Windows until it is terminated. The client
// passes its environment on, so tests steer it with these variables:
//
//   QV_FAKE_ENGINE_EXIT_CODE=<n>      exit with code n right after the argument check
//   QV_FAKE_ENGINE_EXIT_AFTER_MS=<n>  exit with code 0 after n milliseconds
//   QV_FAKE_ENGINE_IGNORE_SIGTERM=1   ignore SIGTERM, so only SIGKILL ends it (POSIX)
//   QV_FAKE_ENGINE_CHILD=<marker>     after the start line, start a child that runs until
//                                     killed and has <marker> among its arguments: on POSIX
//                                     a shell in the engine's process group that ignores
//                                     SIGTERM, on Windows this program again (in the job)
//   QV_FAKE_ENGINE_LOG=<file>         append one line per event, fields split by tabs:
//       start <pid> <arg1> <arg2> <arg3> <standard streams>
//           written once SIGTERM handling is in place; the streams are
//           "fds=<open descriptors, comma-separated>" on POSIX and
//           "std=<kind of input>,<output>,<error>" on Windows ("null" for the null device)
//       stop <pid> config=<same|changed|missing>
//           on SIGTERM; compares the configuration file with what it read at start
//       exit <pid> <code>
//           when it ends by itself
//       overlap <pid>
//           (Windows) at start, when another stand-in that logs to the same file runs
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "platform/files.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <shellapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#endif

namespace {

#ifdef _WIN32

std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> wide_env(const wchar_t* name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

std::optional<std::string> env(const char* name) {
  auto value = wide_env(std::filesystem::path(name).c_str());
  if (!value) return std::nullopt;
  return utf8_of(*value);
}

// The arguments as the client passed them, in UTF-8 (argv would be in the ANSI code page).
std::vector<std::string> arguments(int, char**) {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(utf8_of(args[i]));
  ::LocalFree(args);
  return out;
}

std::string process_id() { return std::to_string(::GetCurrentProcessId()); }

void log_line(const std::string& line) {
  const auto path = wide_env(L"QV_FAKE_ENGINE_LOG");
  if (!path || path->empty()) return;
  const HANDLE file = ::CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);  // one write: lines never interleave
  ::CloseHandle(file);
}

std::string stream_kind(DWORD which) {
  const HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
  DWORD mode = 0;
  if (::GetConsoleMode(h, &mode)) return "console";
  switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR:
      return "null";
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_DISK:
      return "file";
    default:
      return "unknown";
  }
}

std::string standard_streams() {
  return "std=" + stream_kind(STD_INPUT_HANDLE) + "," + stream_kind(STD_OUTPUT_HANDLE) + "," +
         stream_kind(STD_ERROR_HANDLE);
}

// Held for the process's life: a second stand-in logging to the same file while this one
// runs finds it. Terminating a process closes its handles before it counts as ended.
void note_overlap() {
  auto path = wide_env(L"QV_FAKE_ENGINE_LOG");
  if (!path) return;
  for (auto& c : *path)
    if (c == L'\\') c = L'/';
  const std::wstring name = L"qv-fake-engine:" + path->substr(path->size() > 200 ? path->size() - 200 : 0);
  ::SetLastError(ERROR_SUCCESS);
  ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (::GetLastError() == ERROR_ALREADY_EXISTS) log_line("overlap\t" + process_id());
}

// This program again, as "<program> child <marker>": it runs until it is ended.
void start_child(const std::string& marker) {
  wchar_t program[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return;
  std::wstring command = L"\"" + std::wstring(program) + L"\" child \"" +
                         std::filesystem::path(std::u8string(marker.begin(), marker.end())).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
}

[[noreturn]] void run_until_ended(const std::filesystem::path&, const std::string&, long exit_after_ms, bool) {
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    if (exit_after_ms >= 0 && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(exit_after_ms)) {
      log_line("exit\t" + process_id() + "\t0");
      std::exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

#else

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::string process_id() { return std::to_string(::getpid()); }

void log_line(const std::string& line) {
  const char* path = std::getenv("QV_FAKE_ENGINE_LOG");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());  // one write: lines of two engines never interleave
  ::close(fd);
}

std::string standard_streams() {
  std::string out = "fds=";
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return out + "?";
  const int own = ::dirfd(dir);
  std::vector<int> fds;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  for (std::size_t i = 0; i < fds.size(); ++i) out += (i ? "," : "") + std::to_string(fds[i]);
  return out;
}

void note_overlap() {}

// A child that stays in the engine's process group and heeds no SIGTERM: only the end of
// the whole group takes it down.
void start_child(const std::string& marker) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGTERM, SIG_IGN);  // stays ignored across the exec
    ::execl("/bin/sh", "sh", "-c", "sleep 3600; :", marker.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

sigset_t term_set() {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  return term;
}

// SIGTERM handling is set up before the start is logged: once logged, it is in place.
void prepare_for_sigterm(bool ignore_term) {
  if (ignore_term) {
    ::signal(SIGTERM, SIG_IGN);
  } else {
    const sigset_t term = term_set();
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
  }
}

[[noreturn]] void run_until_ended(const std::filesystem::path& config_path, const std::string& config,
                                  long exit_after_ms, bool ignore_term) {
  const sigset_t term = term_set();
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (exit_after_ms >= 0) {
    deadline.tv_sec += exit_after_ms / 1000;
    deadline.tv_nsec += (exit_after_ms % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1'000'000'000;
    }
  }
  for (;;) {
    timespec wait{1, 0};
    if (exit_after_ms >= 0) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      long long left_ns = (deadline.tv_sec - now.tv_sec) * 1'000'000'000LL + (deadline.tv_nsec - now.tv_nsec);
      if (left_ns <= 0) {
        log_line("exit\t" + process_id() + "\t0");
        std::exit(0);
      }
      if (left_ns < 1'000'000'000LL) wait = {0, static_cast<long>(left_ns)};
    }
    if (ignore_term) {
      ::nanosleep(&wait, nullptr);
      continue;
    }
    if (::sigtimedwait(&term, nullptr, &wait) == SIGTERM) {
      auto now_config = qv::read_file(config_path);
      const char* seen = !now_config ? "missing" : *now_config == config ? "same" : "changed";
      log_line("stop\t" + process_id() + "\tconfig=" + seen);
      std::exit(0);
    }
  }
}

#endif

long env_number(const char* name, long fallback) {
  const auto v = env(name);
  if (!v || v->empty()) return fallback;
  return std::strtol(v->c_str(), nullptr, 10);
}

std::filesystem::path path_of_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.size() == 3 && args[1] == "child") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (args.size() != 4 || args[1] != "run" || args[2] != "-c") return 2;
  const std::filesystem::path config_path = path_of_utf8(args[3]);
  auto config = qv::read_file(config_path);
  if (!config || !qv::read_json(*config)) return 2;

  const std::string pid = process_id();
  if (const auto code = env("QV_FAKE_ENGINE_EXIT_CODE"); code && !code->empty()) {
    log_line("exit\t" + pid + "\t" + *code);
    return std::atoi(code->c_str());
  }

  const bool ignore_term = env_number("QV_FAKE_ENGINE_IGNORE_SIGTERM", 0) != 0;
#ifndef _WIN32
  prepare_for_sigterm(ignore_term);
#endif
  note_overlap();
  log_line("start\t" + pid + "\t" + args[1] + "\t" + args[2] + "\t" + args[3] + "\t" + standard_streams());
  if (const auto marker = env("QV_FAKE_ENGINE_CHILD"); marker && !marker->empty()) start_child(*marker);
  run_until_ended(config_path, *config, env_number("QV_FAKE_ENGINE_EXIT_AFTER_MS", -1), ignore_term);
}
