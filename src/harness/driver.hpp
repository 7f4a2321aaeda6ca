#pragma once
// Reads calls line by line and dispatches each at once; answers come back in completion
// order. Knows how many calls are still waiting for their answer.
#include <condition_variable>
#include <cstddef>
#include <istream>
#include <mutex>

#include "harness/output.hpp"
#include "core/app_handle.hpp"

namespace qv::harness {

class Driver {
 public:
  Driver(AppHandle& app, Output& output) : app_(app), output_(output) {}

  // Until the end of `input`; does not wait for the answers.
  void read_calls(std::istream& input);
  // Until every dispatched call has been answered.
  void wait_until_answered();

 private:
  void handle_line(std::string_view line);
  void call_started();
  void call_answered();

  AppHandle& app_;
  Output& output_;
  std::mutex mutex_;
  std::condition_variable all_answered_;
  std::size_t waiting_ = 0;
};

}  // namespace qv::harness
