// quorvanta-vpn.exe under Wine on a private X display, with the real WebView2 loader and no
// WebView2 runtime: the "Error" dialog comes once, with its text, and closing it ends the
// program with 101; without a loader beside the program (a copy of it in the current
// folder does not count) the program ends with 101 and shows nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build folder as Wine sees it: drive Z: is the Linux root.
fs::path build_dir() {
  // The Linux path gets a "Z:" prefix and each forward slash becomes a backslash, so "/tmp/b"
  // becomes "Z:\tmp\b".
  std::wstring path = L"Z:" + fs::path(QV_BUILD_DIR).wstring();
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// The runtime's documented detection keys (the per-machine and the per-user install).
constexpr const wchar_t* kRuntimeClient = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// One place where the runtime's client key would sit: a registry root and the subkey path under
// it.
struct RuntimeKey {
  HKEY root;
  std::wstring path;
};
// The per-machine key is under WOW6432Node and the per-user key is not; both end in the same
// client GUID.
std::vector<RuntimeKey> runtime_keys() {
  return {{HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClient},
          {HKEY_CURRENT_USER, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClient}};
}

// A folder in the temp path that is emptied when made and removed with its contents when
// destroyed.
class Scratch {
 public:
  Scratch() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the name gives two test processes running at once different folders.
    path_ = fs::path(temp) / (L"qv-webview2-" + std::to_wstring(::GetCurrentProcessId()));
    // Removing first means files left by an earlier process with the same id do not carry into
    // this test.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ignored;
    // Errors are collected rather than thrown, so a destructor never throws.
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Started {
  PROCESS_INFORMATION process{};
  fs::path stderr_file;
  // Only set after a successful CreateProcessW; a child still running is ended with code 1 before
  // both handles are closed.
  ~Started() {
    if (process.hProcess != nullptr) {
      if (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process.hProcess, 1);
      ::CloseHandle(process.hProcess);
      ::CloseHandle(process.hThread);
    }
  }
  // Reads the whole file as bytes, whether the child has ended or not.
  std::string error_output() const {
    std::ifstream in(stderr_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Starts `program` in `cwd` with its standard error in a file.
void start(const fs::path& program, const fs::path& cwd, Started& started) {
  started.stderr_file = cwd / L"stderr.txt";
  // The handle must be inheritable, and CreateProcessW is told to inherit, or the child could not
  // write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Sharing reads lets error_output read the file while the child still holds it; CREATE_ALWAYS
  // truncates a file left in the same folder.
  HANDLE error = ::CreateFileW(started.stderr_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT only returns from this function; callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test.
  ASSERT_NE(error, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = error;
  // Standard output and standard error go into the same file.
  startup.hStdOutput = error;
  startup.hStdInput = nullptr;
  // Quoted so that a path with spaces stays one argument.
  std::wstring command = L"\"" + program.wstring() + L"\"";
  const BOOL ok = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(),
                                   &startup, &started.process);
  ::CloseHandle(error);
  ASSERT_TRUE(ok) << "CreateProcessW failed: " << ::GetLastError();
}

struct Found {
  DWORD pid;
  std::vector<HWND> windows;
};

// The visible top-level windows of `pid` with this class and title.
std::vector<HWND> windows_of(DWORD pid, const wchar_t* class_name, const wchar_t* title) {
  // Carries the filters in, and the matches out, through EnumWindows's LPARAM.
  struct Search {
    DWORD pid;
    const wchar_t* class_name;
    const wchar_t* title;
    std::vector<HWND> found;
  } search{pid, class_name, title, {}};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        // Returning TRUE keeps the enumeration going; hidden windows and those of other processes
        // are skipped.
        if (owner != s.pid || !::IsWindowVisible(window)) return TRUE;
        wchar_t name[256] = {}, text[256] = {};
        ::GetClassNameW(window, name, 256);
        ::GetWindowTextW(window, text, 256);
        // A null class or title matches any window.
        if ((s.class_name == nullptr || std::wstring(name) == s.class_name) &&
            (s.title == nullptr || std::wstring(text) == s.title))
          s.found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The texts of all child controls of class "Static", compared without case, joined in enumeration
// order with no separator; the callers only search for substrings.
std::wstring static_texts(HWND dialog) {
  std::wstring all;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        if (::_wcsicmp(name, L"Static") == 0) {
          wchar_t text[2048] = {};
          ::GetWindowTextW(child, text, 2048);
          *reinterpret_cast<std::wstring*>(data) += text;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// Only read after the process has ended in the tests below.
DWORD exit_code(const Started& started) {
  DWORD code = 0;
  ::GetExitCodeProcess(started.process.hProcess, &code);
  return code;
}

// Removes both detection keys and checks that neither can be opened afterwards; RegDeleteTreeW's
// result is ignored because a missing key is the wanted state.
TEST(WebView2NoRuntime, DetectionKeysAreAbsent) {
  for (const auto& key : runtime_keys()) {
    ::RegDeleteTreeW(key.root, key.path.c_str());
    HKEY opened = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(key.root, key.path.c_str(), 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
    if (opened != nullptr) ::RegCloseKey(opened);
  }
}

TEST(WebView2NoRuntime, ErrorDialogOnceThenExit101) {
  const fs::path program = build_dir() / L"quorvanta-vpn.exe";
  ASSERT_TRUE(fs::exists(build_dir() / L"WebView2Loader.dll")) << "the loader is not beside the program";
  Scratch scratch;
  Started started;
  ASSERT_NO_FATAL_FAILURE(start(program, scratch.path(), started));
  const DWORD pid = started.process.dwProcessId;

  std::vector<HWND> dialogs;
  // Polls every 100 ms for up to 60 s; if the process ends before any dialog, the test fails at
  // once with its code and standard error.
  for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    dialogs = windows_of(pid, L"#32770", L"Error");
    if (!dialogs.empty()) break;
    ASSERT_EQ(::WaitForSingleObject(started.process.hProcess, 0), WAIT_TIMEOUT)
        << "ended with " << exit_code(started) << " before any dialog: " << started.error_output();
    std::this_thread::sleep_for(100ms);
  }
  // Also fails when 60 s pass with no dialog, since the list is then empty.
  ASSERT_EQ(dialogs.size(), 1u) << "no single \"Error\" dialog appeared";
  const std::wstring text = static_texts(dialogs[0]);
  EXPECT_NE(text.find(L"WebView2 Runtime was not found"), std::wstring::npos);
  EXPECT_NE(text.find(L"https://developer.microsoft.com/microsoft-edge/webview2/"), std::wstring::npos);
  EXPECT_NE(text.find(L"another user account"), std::wstring::npos);

  // Every dialog handle seen from here on; a second handle means another dialog appeared.
  std::set<HWND> seen(dialogs.begin(), dialogs.end());
  ::PostMessageW(dialogs[0], WM_COMMAND, IDOK, 0);
  // Ends by itself, and no second dialog comes meanwhile.
  for (auto until = std::chrono::steady_clock::now() + 30s;
       ::WaitForSingleObject(started.process.hProcess, 50) == WAIT_TIMEOUT;) {
    // Any dialog of the process counts, whatever its title.
    for (HWND dialog : windows_of(pid, L"#32770", nullptr)) seen.insert(dialog);
    // Each pass of the loop waits up to 50 ms for the process to end.
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "still running after the dialog was closed";
  }
  EXPECT_EQ(seen.size(), 1u) << "a dialog came more than once";
  EXPECT_EQ(exit_code(started), 101u);
  // Once the process has ended, no visible window of it may remain.
  EXPECT_TRUE(windows_of(pid, nullptr, nullptr).empty());
  EXPECT_NE(started.error_output().find("WebView2 runtime is not installed"), std::string::npos)
      << started.error_output();
}

TEST(WebView2NoRuntime, NoLoaderBesideTheProgramEndsWith101AndNoDialog) {
  Scratch scratch;
  const fs::path app = scratch.path() / L"app", cwd = scratch.path() / L"cwd";
  fs::create_directories(app);
  fs::create_directories(cwd);
  // Only the program is copied into its own folder, so no loader sits beside it.
  fs::copy_file(build_dir() / L"quorvanta-vpn.exe", app / L"quorvanta-vpn.exe");
  // A loader planted in the current folder must not be taken.
  fs::copy_file(build_dir() / L"WebView2Loader.dll", cwd / L"WebView2Loader.dll");
  Started started;
  // The planted loader is in the current folder of the started program.
  ASSERT_NO_FATAL_FAILURE(start(app / L"quorvanta-vpn.exe", cwd, started));
  bool dialog = false;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       ::WaitForSingleObject(started.process.hProcess, 50) == WAIT_TIMEOUT;) {
    // Once any dialog has been seen, the flag stays set.
    dialog = dialog || !windows_of(started.process.dwProcessId, L"#32770", nullptr).empty();
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "still running";
  }
  EXPECT_FALSE(dialog);
  EXPECT_EQ(exit_code(started), 101u);
  const std::string error = started.error_output();
  EXPECT_NE(error.find("error while setting up the application: WebView2Loader.dll could not be loaded"),
            std::string::npos)
      << error;
}

}  // namespace
