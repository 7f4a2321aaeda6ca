#pragma once
// Standard output of the driver: whole lines, one writer at a time, flushed at once.
#include <cstdio>
#include <mutex>
#include <string_view>

namespace qv::harness {

class Output {
 public:
  explicit Output(std::FILE* stream) : stream_(stream) {}
  void write_line(std::string_view line);
  // Flushes and drops every later line, so that an exit never cuts a line in half.
  void close();

 private:
  std::mutex mutex_;
  std::FILE* stream_;
  bool closed_ = false;
};

}  // namespace qv::harness
