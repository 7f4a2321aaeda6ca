/*
 * Reads and lowers the soft limit on open descriptors through getrlimit and setrlimit, keeping the
 * hard limit as it was.
 */
#include "platform/testing/descriptor_limit_probe.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qv::testing {

std::optional<DescriptorLimit> descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  return DescriptorLimit{limit.rlim_cur, limit.rlim_max};
}

bool set_descriptor_soft_limit(std::uint64_t soft) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  limit.rlim_cur = soft;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool run_out_of_descriptors() {
  // open takes the lowest unused number: with 0 to 4 held it returns 5, and a soft limit of 5
  // refuses the next one.
  const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowest_free < 0) return false;
  ::close(lowest_free);
  return set_descriptor_soft_limit(static_cast<std::uint64_t>(lowest_free));
}

}  // namespace qv::testing
