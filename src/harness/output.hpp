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

 private:
  std::mutex mutex_;
  std::FILE* stream_;
};

}  // namespace qv::harness
