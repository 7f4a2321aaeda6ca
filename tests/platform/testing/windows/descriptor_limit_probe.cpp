/*
 * Windows has no such limit, so reading yields nullopt and both changes report failure.
 */
#include "platform/testing/descriptor_limit_probe.hpp"

namespace qv::testing {

std::optional<DescriptorLimit> descriptor_limit() { return std::nullopt; }
bool set_descriptor_soft_limit(std::uint64_t) { return false; }
bool run_out_of_descriptors() { return false; }

}  // namespace qv::testing
