// qv_instance_helper <identifier> [arguments…]: a second start as the program makes it, in a
// process of its own. It takes the single-instance lock named after <identifier> and, when
// an instance holds it, hands over its working folder and its whole command line.
// Exit code: 0 when a running instance took the hand-over, 10 when it would run as an
// ordinary instance, 11 when it was the first instance itself, 12 on an error.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/current_dir.hpp"
#include "platform/single_instance.hpp"
#include "platform/windows/system_text.hpp"

int main() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(qv::to_utf8(wide[i]));
  ::LocalFree(wide);
  if (args.size() < 2) return 12;

  qv::SingleInstance instance;
  auto role = instance.start(args[1], qv::Handover{qv::current_dir_text(), args});
  if (!role) {
    std::fprintf(stderr, "%s\n", role.error().c_str());
    return 12;
  }
  switch (*role) {
    case qv::SingleInstance::Role::HandedOver:
      return 0;
    case qv::SingleInstance::Role::Ordinary:
      return 10;
    case qv::SingleInstance::Role::First:
      return 11;
  }
  return 12;
}
