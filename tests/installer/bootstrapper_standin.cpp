// Stands in for the WebView2 bootstrapper in the installer's tests: appends its arguments as
// one line to "%SystemDrive%\webview2-standin\runs.txt" and exits with the number in
// "exit-code.txt" of that folder (0 when there is none), so a test sees how often and how it
// was run and can make it fail.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring standin_folder() {
  wchar_t drive[MAX_PATH] = L"C:";
  GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH);
  return std::wstring(drive) + L"\\webview2-standin";
}

// The command line after the program's own name, as Windows passes it.
std::wstring arguments() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  for (; *line != L'\0'; ++line) {
    if (*line == L'"') quoted = !quoted;
    if (!quoted && (*line == L' ' || *line == L'\t')) break;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main() {
  const std::wstring folder = standin_folder();
  CreateDirectoryW(folder.c_str(), nullptr);

  const std::wstring args = arguments();
  const int size = WideCharToMultiByte(CP_UTF8, 0, args.c_str(), static_cast<int>(args.size()), nullptr, 0, nullptr, nullptr);
  std::string line(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, args.c_str(), static_cast<int>(args.size()), line.data(), size, nullptr, nullptr);
  line += '\n';
  if (FILE* runs = _wfopen((folder + L"\\runs.txt").c_str(), L"ab")) {
    std::fwrite(line.data(), 1, line.size(), runs);
    std::fclose(runs);
  }

  int exit_code = 0;
  if (FILE* code = _wfopen((folder + L"\\exit-code.txt").c_str(), L"rb")) {
    if (std::fscanf(code, "%d", &exit_code) != 1) exit_code = 0;
    std::fclose(code);
  }
  return exit_code;
}
