// qv-shell-test-app: the desktop shell with test-only options, which never reach the
// product binary. Options (removed before the shell sees the command line):
//
//   --test-api=<origin>     the account service origin instead of the compiled-in one
//   --test-ca=<pem file>    root certificates to trust instead of the compiled-in bundle
//   --test-report=<file>    append one line per event: "call <command> <epoch ms>" for each
//                           of the program's own commands, and the "line" of each
//                           "test_report" call
//   --test-eval=<js file>   run the script in the page once its first load has finished
//   --test-steps=<file>     instructions for the page's test script, one JSON line each,
//                           appended by the test while the program runs
//
// Extra commands for the page's test scripts: "test_report" {line}; "test_echo"
// {value, delayMs}, which answers {value} from another thread after the delay; and
// "test_step" {index}, which answers the line `index` (from 0) of the steps file, or
// null while the file has no such complete line.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "shell/shell.hpp"

namespace {

struct TestOptions {
  std::string report_path;
  std::string eval_script;
  std::string steps_path;
};

TestOptions& test_options() {
  static TestOptions options;
  return options;
}

void report(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::string text = line + "\n";
  int fd = ::open(test_options().report_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

long long epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool test_command(qv::InvokeCall& call) {
  if (call.command == "test_report") {
    const auto& line = call.args.value("line", std::string());
    report(line);
    call.responder->resolve("null");
    return true;
  }
  if (call.command == "test_step") {
    const auto* index = qv::find_member(call.args, "index");
    const long long wanted = index != nullptr && index->is_number_integer() ? index->get<long long>() : -1;
    // Only lines ended by a line break count: the test may be writing the next one.
    std::istringstream lines(read_text(test_options().steps_path));
    std::string line;
    for (long long i = 0; std::getline(lines, line) && !lines.eof(); ++i) {
      if (i != wanted) continue;
      auto step = qv::read_json(line);
      if (step) call.responder->resolve(qv::write_json(*step));
      else call.responder->reject_text("step " + std::to_string(i) + ": " + step.error());
      return true;
    }
    call.responder->resolve("null");
    return true;
  }
  if (call.command == "test_echo") {
    // Answered from a thread of its own, as command tasks answer from worker threads.
    std::thread([responder = call.responder, value = call.args.value("value", qv::Json()),
                 delay = call.args.value("delayMs", 0)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      responder->resolve(qv::write_json(qv::Json{{"value", value}}));
    }).detach();
    return true;
  }
  if (!test_options().report_path.empty()) report("call " + call.command + " " + std::to_string(epoch_ms()));
  return false;
}

// The test script runs once the page's load has finished.
std::string after_load(const std::string& script) {
  return "window.addEventListener('load', function () {\n" + script + "\n}, { once: true });";
}

}  // namespace

int main(int argc, char** argv) {
  qv::shell::RunOptions options;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* prefix) { return arg.substr(std::char_traits<char>::length(prefix)); };
    if (arg.starts_with("--test-api=")) {
      options.api.base_url = value("--test-api=");
    } else if (arg.starts_with("--test-ca=")) {
      options.api.trust_anchors_pem = read_text(value("--test-ca="));
    } else if (arg.starts_with("--test-report=")) {
      test_options().report_path = value("--test-report=");
    } else if (arg.starts_with("--test-steps=")) {
      test_options().steps_path = value("--test-steps=");
    } else if (arg.starts_with("--test-eval=")) {
      test_options().eval_script = read_text(value("--test-eval="));
    } else {
      args.push_back(argv[i]);
    }
  }
  options.command_hook = test_command;
  options.page_console_to_stdout = true;
  options.on_window = [](qv::shell::WebWindow& window) {
    if (!test_options().eval_script.empty()) window.add_page_script(after_load(test_options().eval_script));
  };
  args.push_back(nullptr);
  qv::shell::run(static_cast<int>(args.size() - 1), args.data(), std::move(options));
}
