// The command line a child gets: split again by CommandLineToArgvW (the rules of the C
// runtime and of most programs), it gives back the program and each argument exactly.
#include "platform/windows/command_line.hpp"

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Splits a line as a child's runtime would, copying each piece out before the array that
// CommandLineToArgvW allocated is freed with LocalFree.
std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  LPWSTR* parts = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(parts, parts + count);
  ::LocalFree(parts);
  return out;
}

// Each case targets one hard spot for quoting: spaces and control characters, an empty argument,
// inner quotes, backslashes before a quote or at the end, UNC paths and non-ASCII text.
TEST(WindowsCommandLine, EveryArgumentComesBackAsItWas) {
  const std::wstring program = L"C:\\Program Files\\Quorvanta VPN\\binaries\\sing-box.exe";
  const std::vector<std::vector<std::wstring>> cases = {
      {L"run", L"-c", L"C:\\Users\\A B\\AppData\\Local\\com.quorvanta.vpn\\runtime\\sb-config.json"},
      {L""},
      {L"two words", L"tab\there", L"line\nbreak", L"vertical\vtab"},
      {L"\"", L"a\"b", L"\"quoted\"", L"say \"hi\""},
      {L"trailing\\", L"trailing space\\", L"two\\\\", L"C:\\folder with space\\"},
      {L"\\\"", L"a\\\"b", L"a\\\\\"b", L"\\\\\\"},
      {L"a\\b", L"\\\\server\\share", L"back\\\\slashes\\\\inside"},
      {L"\u00fcnic\u00f6de", L"\U0001F600 emoji", L"quorvanta://payment/done"},
  };
  for (const auto& args : cases) {
    const std::wstring line = windows_command_line(program, args);
    std::vector<std::wstring> expected{program};
    expected.insert(expected.end(), args.begin(), args.end());
    // The failure message narrows each wide character to a char, which is enough to read the ASCII
    // lines.
    EXPECT_EQ(split(line), expected) << std::string(line.begin(), line.end());
  }
}

// The program is quoted even without a space, while arguments are quoted only when plain text
// would split or vanish.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(windows_command_line(L"C:\\p\\sing-box.exe", {L"run", L"-c", L"C:\\A B\\sb-config.json"}),
            L"\"C:\\p\\sing-box.exe\" run -c \"C:\\A B\\sb-config.json\"");
  // The empty argument becomes "" so it is not lost, and the trailing backslash stays bare because
  // no closing quote follows it.
  EXPECT_EQ(windows_command_line(L"C:\\p.exe", {L"C:\\plain\\path", L"", L"end\\"}),
            L"\"C:\\p.exe\" C:\\plain\\path \"\" end\\");
}

}  // namespace
}  // namespace qv
