// qv_fake_engine: a stand-in for the proxy engine in tests. Copy it to
// "<resource dir>/binaries/sing-box" (or point the fallback folder at it).
//
// It insists on being called as the client calls the engine, "run" "-c" <file>, where the
// file is readable and holds JSON; otherwise it exits with code 2 at once. Then it runs
// until SIGTERM (exit code 0) or SIGKILL. The client passes its environment on, so tests
// steer it with these variables:
//
//   QV_FAKE_ENGINE_EXIT_CODE=<n>      exit with code n right after the argument check
//   QV_FAKE_ENGINE_EXIT_AFTER_MS=<n>  exit with code 0 after n milliseconds
//   QV_FAKE_ENGINE_IGNORE_SIGTERM=1   ignore SIGTERM, so only SIGKILL ends it
//   QV_FAKE_ENGINE_LOG=<file>         append one line per event, fields split by tabs:
//       start <pid> <arg1> <arg2> <arg3> fds=<open descriptors, comma-separated>
//           written once SIGTERM handling is in place
//       stop <pid> config=<same|changed|missing>
//           on SIGTERM; compares the configuration file with what it read at start
//       exit <pid> <code>
//           when it ends by itself
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "platform/files.hpp"

namespace {

void log_line(const std::string& line) {
  const char* path = std::getenv("QV_FAKE_ENGINE_LOG");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());  // one write: lines of two engines never interleave
  ::close(fd);
}

std::string open_descriptors() {
  std::string out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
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

long env_number(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtol(v, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string_view(argv[1]) != "run" || std::string_view(argv[2]) != "-c") return 2;
  const std::string config_path = argv[3];
  auto config = qv::read_file(config_path);
  if (!config || !qv::read_json(*config)) return 2;

  const std::string pid = std::to_string(::getpid());
  if (const char* code = std::getenv("QV_FAKE_ENGINE_EXIT_CODE"); code != nullptr && *code != '\0') {
    log_line("exit\t" + pid + "\t" + code);
    return std::atoi(code);
  }

  const bool ignore_term = env_number("QV_FAKE_ENGINE_IGNORE_SIGTERM", 0) != 0;
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  if (ignore_term) {
    ::signal(SIGTERM, SIG_IGN);
  } else {
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
  }
  log_line("start\t" + pid + "\t" + argv[1] + "\t" + argv[2] + "\t" + argv[3] + "\tfds=" + open_descriptors());

  const long exit_after_ms = env_number("QV_FAKE_ENGINE_EXIT_AFTER_MS", -1);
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
        log_line("exit\t" + pid + "\t0");
        return 0;
      }
      if (left_ns < 1'000'000'000LL) wait = {0, static_cast<long>(left_ns)};
    }
    if (ignore_term) {
      ::nanosleep(&wait, nullptr);
      continue;
    }
    if (::sigtimedwait(&term, nullptr, &wait) == SIGTERM) {
      auto now_config = qv::read_file(config_path);
      const char* seen = !now_config ? "missing" : *now_config == *config ? "same" : "changed";
      log_line("stop\t" + pid + "\tconfig=" + seen);
      return 0;
    }
  }
}
