// qv_test_child: a portable child program for the process contract.
//   exit <code>        ends at once with that exit code
//   sleep <ms>         ends with code 0 after that long
//   report <file>      writes "path=<PATH>" and "cwd=<working folder>" lines to <file>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
  return 2;
}
