/*
 * Joins a program and its arguments into one wide command line that CommandLineToArgvW splits back
 * into the same arguments.
 */
#include "platform/windows/command_line.hpp"

namespace qv {
namespace {

void append_argument(std::wstring& line, std::wstring_view arg) {
  // An argument without whitespace or quotes goes unquoted; an empty one becomes two quotes.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  // For x followed by a backslash and a quote, the quote gets three backslashes before it.
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');  // the closing quote follows
  line += L'"';
}

}  // namespace

std::wstring windows_command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
  std::wstring line;
  line += L'"';
  line += program;
  line += L'"';
  for (const auto& arg : args) {
    line += L' ';
    append_argument(line, arg);
  }
  return line;
}

}  // namespace qv
