#pragma once
// Test-only: the process's limit on open descriptors, read and lowered, to run a process
// out of descriptors on purpose. The product only ever raises it (platform/descriptor_limit.hpp).
#include <cstdint>
#include <optional>

namespace qv::testing {

struct DescriptorLimit {
  std::uint64_t soft = 0;
  std::uint64_t hard = 0;
};

// Nullopt where the system has no such limit (Windows).
std::optional<DescriptorLimit> descriptor_limit();
bool set_descriptor_soft_limit(std::uint64_t soft);
// Lowers the soft limit to the lowest free descriptor number: the next descriptor the
// process asks for is refused, the ones it holds stay usable.
bool run_out_of_descriptors();

}  // namespace qv::testing
