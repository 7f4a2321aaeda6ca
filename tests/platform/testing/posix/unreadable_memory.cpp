/*
 * Reserves inaccessible anonymous pages with mmap and unmaps them on destruction; a failed mapping
 * leaves memory_ null.
 */
#include "platform/testing/unreadable_memory.hpp"

#include <sys/mman.h>

namespace qv::testing {

UnreadableMemory::UnreadableMemory(std::size_t size) : size_(size) {
  void* memory = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory != MAP_FAILED) memory_ = memory;
}

UnreadableMemory::~UnreadableMemory() {
  if (memory_) ::munmap(memory_, size_);
}

}  // namespace qv::testing
