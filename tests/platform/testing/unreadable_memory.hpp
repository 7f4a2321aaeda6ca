#pragma once
// A range of address space that may not be read, for code that must refuse an input by its
// size alone: looking at one byte of it ends the test with a fault. Only address space is
// reserved, so gigabytes cost nothing.
#include <cstddef>
#include <string_view>

namespace qv::testing {

class UnreadableMemory {
 public:
  explicit UnreadableMemory(std::size_t size);
  ~UnreadableMemory();
  UnreadableMemory(const UnreadableMemory&) = delete;
  UnreadableMemory& operator=(const UnreadableMemory&) = delete;

  bool reserved() const { return memory_ != nullptr; }
  std::string_view view() const { return {static_cast<const char*>(memory_), size_}; }

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qv::testing
