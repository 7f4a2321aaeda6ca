// qv-harness: the real core without a window. One JSON call per input line, one answer
// per output line; see README "Headless driver".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "harness/driver.hpp"
#include "harness/harness_app_handle.hpp"
#include "harness/options.hpp"
#include "harness/output.hpp"
#include "core/app_state.hpp"

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::harness;
  auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "qv-harness: " << options.error() << "\n" << kUsage << std::endl;
    return 2;
  }
  auto ca = read_file(options->ca_file);
  if (!ca) {
    std::cerr << "qv-harness: cannot read " << options->ca_file << std::endl;
    return 2;
  }

  Output output(stdout);
  HarnessAppHandle app(options->data_dir, options->resource_dir, options->engine_fallback_dir, output);
  qv::ApiClientOptions api{options->api_base_url, std::move(*ca)};
  if (auto ready = qv::setup_app(app, api); !ready) {
    std::cerr << ready.error() << std::endl;
    return 101;
  }

  Driver driver(app, output);
  std::thread reader([&] { driver.read_calls(std::cin); });
  reader.join();
  driver.wait_until_answered();
  qv::on_app_exit(app);

  // As in the program, the state is never released: worker threads may still hold it.
  std::fflush(stdout);
  std::_Exit(0);
}
