// The Windows single-instance guard: its named mutex and message-only window, a second
// start from another process, and what any program may send to the window.
#include "platform/single_instance.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "platform/process.hpp"
#include "platform/testing/process_probe.hpp"
#include "platform/testing/ui_loop.hpp"
#include "platform/testing/user_sandbox.hpp"
#include "platform/windows/system_text.hpp"
#include "platform/windows/unique_handle.hpp"
#include "support/temp_dir.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Role = SingleInstance::Role;
namespace fs = std::filesystem;

// Made absolute while the working folder is the build's: the tests change it.
const fs::path kHelper = fs::absolute(QV_INSTANCE_HELPER_PATH);

std::string utf8_of(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

class WindowsSingleInstance : public ::testing::Test {
 protected:
  std::wstring name(const char* suffix) const { return to_wide(user.identifier() + suffix); }
  HWND find_window() const {
    return ::FindWindowExW(HWND_MESSAGE, nullptr, name("-sic").c_str(), name("-siw").c_str());
  }
  bool mutex_exists() const {
    UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, name("-sim").c_str()));
    return static_cast<bool>(mutex);
  }

  void start_first() {
    ASSERT_EQ(first.start(user.identifier(), {"C:\\w", {"C:\\p.exe"}}).value(), Role::First);
    auto listening = first.listen([this](Handover h) { received.push_back(std::move(h)); });
    ASSERT_TRUE(listening) << listening.error();
  }

  // Runs the helper as a second start, with the UI loop running until it has ended; its
  // exit code.
  std::optional<int> second_start_process(const std::vector<std::string>& args) {
    std::vector<std::string> all{user.identifier()};
    all.insert(all.end(), args.begin(), args.end());
    auto child = ChildProcess::start(kHelper, all);
    if (!child) {
      ADD_FAILURE() << child.error();
      return std::nullopt;
    }
    EXPECT_TRUE(testing::pump_ui_until([&] {
      auto status = child->poll();
      return status && *status == ChildProcess::Status::Ended;
    }));
    return testing::recorded_exit_status(*child);
  }

  testing::UserSandbox user;  // the identifier is not ASCII
  SingleInstance first;
  std::vector<Handover> received;
};

TEST_F(WindowsSingleInstance, TheLockAndTheWindowAreNamedAfterTheIdentifier) {
  EXPECT_FALSE(mutex_exists());
  ASSERT_EQ(first.start(user.identifier(), {"C:\\w", {"C:\\p.exe"}}).value(), Role::First);
  EXPECT_TRUE(mutex_exists());
  EXPECT_EQ(find_window(), nullptr);  // made by listen()
  ASSERT_TRUE(first.listen([](Handover) {}));
  const HWND window = find_window();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(::IsWindowVisible(window));

  first.release();
  EXPECT_FALSE(mutex_exists());
  EXPECT_EQ(find_window(), nullptr);
  EXPECT_FALSE(::IsWindow(window));
}

TEST_F(WindowsSingleInstance, ASecondProcessHandsOverItsFolderAndArgumentsAndEnds) {
  start_first();
  // Its working folder is ours: a name with a space and letters beyond ASCII.
  testing::TempDir tmp;
  const fs::path folder = tmp.path() / u8"Arbeits Ordner \u00fc";
  fs::create_directories(folder);
  wchar_t old[MAX_PATH * 4];
  ::GetCurrentDirectoryW(MAX_PATH * 4, old);
  ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
  const auto code = second_start_process({"quorvanta://payment/done", "a|b", "with space", "\xC3\xBCn\xC3\xAF"});
  ::SetCurrentDirectoryW(old);

  EXPECT_EQ(code, 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, utf8_of(folder));
  EXPECT_EQ(received[0].args, (std::vector<std::string>{utf8_of(kHelper), user.identifier(), "quorvanta://payment/done",
                                                         "a", "b", "with space", "\xC3\xBCn\xC3\xAF"}));
}

TEST_F(WindowsSingleInstance, BeforeTheWindowExistsASecondProcessRunsAsAnOrdinaryInstance) {
  ASSERT_EQ(first.start(user.identifier(), {"C:\\w", {"C:\\p.exe"}}).value(), Role::First);
  EXPECT_EQ(second_start_process({}), 10);
  // It held no part of the lock: once the first lets go, the next start is first.
  first.release();
  EXPECT_EQ(second_start_process({}), 11);
}

// Any program of the session can send to the window. What another identifier carries is
// answered as handled and ignored; data above the limit is dropped unread; bytes that are no
// UTF-8 arrive as U+FFFD.
TEST_F(WindowsSingleInstance, WhatOtherProgramsSendIsHandledSafely) {
  start_first();
  const HWND window = find_window();
  ASSERT_NE(window, nullptr);
  const std::string large(std::size_t{kMaxHandoverBytes} + 1, 'x');
  const struct {
    const char* what;
    ULONG_PTR id;
    std::string data;
    LRESULT answer;
    std::optional<Handover> delivered;
  } cases[] = {
      {"another identifier", 7, std::string("C:\\w|C:\\p.exe\0", 14), TRUE, std::nullopt},
      {"no UTF-8", kHandoverMessageId, std::string("C:\\w\xff|C:\\p.exe|\xC3\0", 17), TRUE,
       Handover{"C:\\w\xEF\xBF\xBD", {"C:\\p.exe", "\xEF\xBF\xBD"}}},
      {"above the limit", kHandoverMessageId, large, FALSE, std::nullopt},
      {"nothing at all", kHandoverMessageId, std::string(), TRUE, Handover{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    received.clear();
    auto answer = std::async(std::launch::async, [&] {
      COPYDATASTRUCT data{c.id, static_cast<DWORD>(c.data.size()), const_cast<char*>(c.data.data())};
      return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    });
    ASSERT_TRUE(testing::pump_ui_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), c.answer);
    if (!c.delivered) {
      EXPECT_TRUE(received.empty());
      continue;
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].cwd, c.delivered->cwd);
    EXPECT_EQ(received[0].args, c.delivered->args);
  }
}

}  // namespace
}  // namespace qv
