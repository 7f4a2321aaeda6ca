/*
 * Runs child processes for the window tests and a private X server for them to use. ChildRun
 * spawns a program with an exact environment and output files, in its own process group, and kills
 * and reaps it when it is destroyed before it ended. XSession uses ChildRun to start Xvfb, read
 * back the display number Xvfb picked and, when asked, start openbox and wait until it manages the
 * screen. Every X tool call is a short ChildRun whose output comes back through a scratch file.
 * The session's destructor stops the window manager before the server and then removes the scratch
 * folder.
 */
#include "x_session.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::testing {
namespace {

// Tries qv-x-<pid>-0, -1 and so on under the temporary folder; create_directories returns false
// for an existing folder, which moves the loop on to the next number.
std::filesystem::path make_scratch() {
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0;; ++i) {
    auto path = base / ("qv-x-" + std::to_string(::getpid()) + "-" + std::to_string(i));
    if (std::filesystem::create_directories(path)) return path;
  }
}

// posix_spawn does not search PATH, so callers need an absolute path. The first executable found
// in these three folders wins, and when there is none this throws.
std::string find_program(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    auto path = std::filesystem::path(dir) / name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  throw std::runtime_error(name + " not found");
}

}  // namespace

ChildRun::ChildRun(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::filesystem::path& out, const std::filesystem::path& err) {
  std::vector<char*> args;
  // The pointers point into the strings of argv and env_text, which live until posix_spawn has
  // started the child with them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin comes from /dev/null. stdout and stderr append, so several runs can share one file, as
  // all tool runs share tool.err.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a stuck test can end the program with its helpers.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group id 0 makes the child's own pid its group id, which kill(-pid_) in the destructor relies
  // on.
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = ::posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Throwing here means no ChildRun object exists for a program that did not start.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

// The members hold their defaults (pid -1, no code) before the swap, so `other` ends without a
// process and its destructor does nothing.
ChildRun::ChildRun(ChildRun&& other) noexcept { *this = std::move(other); }

// Swapping hands this object's previous child to `other`, whose destructor then kills it.
ChildRun& ChildRun::operator=(ChildRun&& other) noexcept {
  std::swap(pid_, other.pid_);
  std::swap(code_, other.code_);
  return *this;
}

// Kills the whole group, then the child itself, and reaps it so no zombie remains. A child whose
// exit code was already collected is left alone.
ChildRun::~ChildRun() {
  if (pid_ > 0 && !code_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

// Polls every 20 ms without blocking. The first reaped status is cached in code_, so later calls
// return it at once; a child ended by signal 9 gives 137. Without a process it gives nothing.
std::optional<int> ChildRun::wait(std::chrono::milliseconds limit) {
  if (code_ || pid_ <= 0) return code_;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return code_;
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void ChildRun::terminate() {
  // Sends SIGTERM only to the child, not to its group; the exit still has to be collected with
  // wait().
  if (pid_ > 0 && !code_) ::kill(pid_, SIGTERM);
}

XSession::XSession(bool window_manager) : scratch_(make_scratch()) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  // Xvfb writes the display number it chose to this descriptor, which it inherits.
  std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}};
  xvfb_.emplace(std::vector<std::string>{find_program("Xvfb"), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                         "1280x1024x24", "-nolisten", "tcp"},
                env, scratch_ / "xvfb.out", scratch_ / "xvfb.err");
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The parent's write end is already closed, so a dying Xvfb ends the read with end-of-file. Each
  // byte is read after a poll that waits up to 30 s, until a newline arrives.
  while (::poll(&p, 1, 30000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  // For example, "3\n" read from the pipe gives the display ":3".
  display_ = ":" + number;

  if (window_manager) {
    auto wm_env = env;
    wm_env["DISPLAY"] = display_;
    // HOME in the scratch folder keeps openbox's settings inside that folder.
    wm_env["HOME"] = scratch_.string();
    wm_.emplace(std::vector<std::string>{find_program("openbox")}, wm_env, scratch_ / "wm.out", scratch_ / "wm.err");
    // A running window manager sets _NET_SUPPORTING_WM_CHECK on the root window, and xprop's
    // output then contains "window id".
    if (!eventually([&] { return tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                                 std::string::npos; },
                    30s))
      throw std::runtime_error("openbox did not start");
  }
}

XSession::~XSession() {
  // The window manager is killed while its display still exists, then the server. The scratch
  // folder goes last, and errors from removing it are ignored.
  wm_.reset();
  xvfb_.reset();
  std::error_code ec;
  std::filesystem::remove_all(scratch_, ec);
}

// The whole environment of a program under test; nothing is inherited. HOME and the XDG folders
// point into `root`, as made by make_user_folders. The last three variables choose GTK's cairo
// renderer, turn off WebKit's DMA-BUF renderer and turn off the accessibility bridge.
std::map<std::string, std::string> XSession::env(const std::filesystem::path& root) const {
  return {
      {"PATH", "/usr/bin:/bin"},
      {"DISPLAY", display_},
      {"HOME", (root / "home").string()},
      {"XDG_DATA_HOME", (root / "home/.local/share").string()},
      {"XDG_CACHE_HOME", (root / "home/.cache").string()},
      {"XDG_CONFIG_HOME", (root / "home/.config").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()},
      {"GSK_RENDERER", "cairo"},
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
      {"NO_AT_BRIDGE", "1"},
  };
}

std::string XSession::tool(const std::vector<std::string>& argv) const {
  static int counter = 0;
  // Each call writes to its own numbered file, which is read back and removed; the stderr of every
  // tool goes to one shared file.
  auto out = scratch_ / ("tool-" + std::to_string(counter++) + ".out");
  std::vector<std::string> full = argv;
  // argv[0] is a bare program name resolved by find_program, which throws when the tool is not
  // installed.
  full[0] = find_program(argv[0]);
  ChildRun run(full, {{"PATH", "/usr/bin:/bin"}, {"DISPLAY", display_}}, out, scratch_ / "tool.err");
  // The wait's result is not checked. A tool still running after 60 s is killed when `run` goes
  // out of scope, and whatever it had written is returned.
  run.wait(60s);
  std::string text = read_text(out);
  std::filesystem::remove(out);
  return text;
}

std::vector<unsigned long> XSession::find_windows(const std::string& title) const {
  // xdotool takes the name as a regular expression, so it is anchored at both ends; characters
  // such as '.' in a title still follow regex rules.
  std::istringstream ids(tool({"xdotool", "search", "--name", "^" + title + "$"}));
  std::vector<unsigned long> windows;
  for (std::string line; std::getline(ids, line);)
    if (!line.empty()) windows.push_back(std::stoul(line));
  return windows;
}

// Gives the first matching id found within the limit, or nothing.
std::optional<unsigned long> XSession::wait_for_window(const std::string& title,
                                                       std::chrono::milliseconds limit) const {
  std::optional<unsigned long> found;
  eventually(
      [&] {
        auto windows = find_windows(title);
        if (!windows.empty()) found = windows.front();
        return found.has_value();
      },
      limit);
  return found;
}

void XSession::request_close(unsigned long window) const {
  // Each call opens a connection of its own. XCloseDisplay flushes the queued event before the
  // connection closes.
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) throw std::runtime_error("cannot open " + display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW is the request a window manager sends
  // when the close button is pressed.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

void make_user_folders(const std::filesystem::path& root) {
  for (const char* dir : {"home/.local/share", "home/.cache", "home/.config", "runtime"})
    std::filesystem::create_directories(root / dir);
  // The runtime folder is made accessible to its owner only, mode 0700, by replacing all
  // permission bits.
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

// Reads the file as bytes; a file that cannot be opened gives an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace qv::testing
