/*
 * Starts a test program with posix_spawn, with its standard input and output wired to pipes whose
 * other ends this object keeps. A test can then write lines, read lines against a deadline, signal
 * the program and collect its exit code. Reads share buffer_, so text read past one line waits
 * there for the next read_line. Once wait sets reaped_, signal and the destructor leave the pid
 * alone.
 */
#include "spawned_process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::testing {

namespace {

// Copies this process's environment, dropping each entry whose "NAME=" prefix begins any extra
// entry, then appends the extras. E.g. PATH=/bin with extra PATH=/x yields only PATH=/x. The kept
// '=' means FOO=1 is not replaced by FOOBAR=2.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the test's pipe ends out of the child. Without it, the child would hold
  // its own input's write end and never see end of input.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard input and output are redirected; standard error stays shared with the test.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_entries = environment_with(environment);
  std::vector<char*> env;
  // These pointers point into env_entries, which must outlive the spawn call.
  for (auto& e : env_entries) env.push_back(e.data());
  env.push_back(nullptr);
  // The program starts with every signal's default handling, as from a shell, whatever this
  // test process ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The default set above takes effect only with this flag.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  const int rc = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // Closing the child's ends above lets the output pipe report end of file once the child and its
  // descendants close it.
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  // A child that ends early must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
}

// Input is closed first, and a child not yet reaped is killed and reaped, so none outlives this
// object.
SpawnedProcess::~SpawnedProcess() {
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void SpawnedProcess::write_line(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    // write may accept fewer bytes than asked, so it loops. With SIGPIPE ignored, a closed reader
    // gives EPIPE, which throws.
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to child: " + std::string(std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
}

void SpawnedProcess::close_input() {
  if (in_ >= 0) ::close(in_);
  // -1 marks the descriptor closed, so neither a second call nor the destructor closes it again.
  in_ = -1;
}

void SpawnedProcess::close_output() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

std::optional<std::string> SpawnedProcess::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Buffered lines are returned before any new read, so one read bringing several lines serves
    // several calls.
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    // Recomputed each pass: a 60s limit with 20s already spent polling leaves 40s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    // A poll timeout or interruption loops back, where the spent deadline returns nullopt.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of file or error closes the output for good; text after the last newline is not
    // returned.
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> SpawnedProcess::read_remaining(std::chrono::milliseconds limit) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Each call gets what is left of one deadline, so the total is bounded by limit, not limit per
  // line.
  while (auto line = read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())))
    lines.push_back(std::move(*line));
  return lines;
}

void SpawnedProcess::signal(int sig) {
  // After reaping, the pid may name another process, so nothing is sent.
  if (!reaped_) ::kill(pid_, sig);
}

std::optional<int> SpawnedProcess::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reaped_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // Death by a signal reaps the child but returns nullopt, as a timeout does.
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The code is not kept, so a later wait returns nullopt.
  return std::nullopt;
}

}  // namespace qv::testing
