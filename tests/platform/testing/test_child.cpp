// qv_test_child: a portable child program for the process contract.
//   exit <code>        ends at once with that exit code
//   sleep <ms>         ends with code 0 after that long
//   report <file>      writes "path=<PATH>" and "cwd=<working folder>" lines to <file>
//   exe-dir <file>     writes the folder that holds this program, as the platform finds it,
//                      in UTF-8 to <file> (a file name in ASCII)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files.hpp"
#include "platform/known_folders.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string what = argv[1];
  if (what == "exit") return std::atoi(argv[2]);
  if (what == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
    return 0;
  }
  if (what == "report") {
    const char* path = std::getenv("PATH");
    std::ofstream out(argv[2], std::ios::binary);
    out << "path=" << (path ? path : "") << "\n" << "cwd=" << std::filesystem::current_path().string() << "\n";
    return out ? 0 : 3;
  }
  if (what == "exe-dir") {
    auto dir = qv::executable_dir();
    if (!dir) return 4;
    const auto text = dir->u8string();
    return qv::write_file(argv[2], std::string(text.begin(), text.end())) ? 0 : 3;
  }
  return 2;
}
