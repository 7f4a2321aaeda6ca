#include "platform/testing/unreadable_memory.hpp"

#include <windows.h>

namespace qv::testing {

// Reserves address space with no access and commits nothing; a failed reservation leaves memory_
// null, which reserved() reports.
UnreadableMemory::UnreadableMemory(std::size_t size)
    : memory_(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)), size_(size) {}

UnreadableMemory::~UnreadableMemory() {
  if (memory_) ::VirtualFree(memory_, 0, MEM_RELEASE);
}

}  // namespace qv::testing
