/*
 * Writes each line and its newline under the mutex and flushes at once; after close, later lines
 * are silently dropped.
 */
#include "harness/output.hpp"

namespace qv::harness {

void Output::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

void Output::close() {
  std::lock_guard lock(mutex_);
  std::fflush(stream_);
  closed_ = true;
}

}  // namespace qv::harness
