// qv-harness: the real core without a window. One JSON call per input line, one answer
// per output line; see README "Headless driver".
#include <cstdio>
#include <iostream>
#include <thread>

#include "harness/driver.hpp"
#include "harness/harness_app_handle.hpp"
#include "harness/options.hpp"
#include "harness/output.hpp"
#include "harness/usage.hpp"
#include "core/app_state.hpp"
#include "platform/console_program.hpp"
#include "platform/descriptor_limit.hpp"
#include "platform/end_process.hpp"
#include "platform/files.hpp"
#include "platform/termination_signals.hpp"
#include "util/utf8_path.hpp"

int main(int argc, char** argv) {
  using namespace qv::harness;
  // Requests that a service leaves hanging each hold a descriptor: let them run into the
  // system's bound, not a low default. The driver goes on with the limit it has otherwise.
  (void)qv::raise_descriptor_limit();
  // Lines end in "\n" alone on every system, and the arguments are UTF-8 text.
  if (auto binary = qv::use_binary_standard_streams(); !binary) {
    std::cerr << "qv-harness: cannot switch standard input and output to binary: " << binary.error() << std::endl;
    return 101;
  }
  auto options = parse_options(qv::program_arguments(argc, argv));
  if (!options) {
    std::cerr << "qv-harness: " << options.error() << "\n" << kSynopsis << std::endl;
    return 2;
  }
  if (options->help) {
    std::cout << usage_text() << std::flush;
    return 0;
  }
  auto ca = qv::read_file(options->ca_file);
  if (!ca) {
    std::cerr << "qv-harness: cannot read " << qv::utf8_of(options->ca_file) << ": " << ca.error() << std::endl;
    return 2;
  }

  // From here on a termination signal ends the driver as the end of input does, but at once.
  auto signals = qv::TerminationSignals::catch_signals();
  if (!signals) {
    std::cerr << "qv-harness: cannot catch termination signals: " << signals.error() << std::endl;
    return 101;
  }

  Output output(stdout);
  HarnessAppHandle app(options->data_dir, options->resource_dir, options->engine_fallback_dir, output);
  qv::ApiClientOptions api{options->api_base_url, std::move(*ca)};
  if (auto ready = qv::setup_app(app, api); !ready) {
    std::cerr << ready.error() << std::endl;
    return 101;
  }

  Driver driver(app, output);
  std::thread reader([&] {
    driver.read_calls(std::cin);
    driver.wait_until_answered();
    signals->stop_waiting();
  });
  // A signal does not wait for the answers still pending (a request the service never
  // answers would hold it forever); calls not yet answered stay so, as at the program's exit.
  // The exit handling still waits for an engine start or stop under way, then stops it.
  const std::optional<int> signal = signals->wait();
  if (!signal) reader.join();
  qv::on_app_exit(app);

  // As in the program, the state is never released: worker threads may still hold it.
  output.close();
  qv::end_this_process(signal ? 128 + *signal : 0);
}
