/*
 * Raises this process's soft limit on open descriptors up to its hard limit.
 */
#include "platform/descriptor_limit.hpp"

#include <sys/resource.h>

#include "platform/posix/os_error.hpp"

namespace qv {

Expected<void, std::string> raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return unexpected(errno_text("cannot read the descriptor limit"));
  // Already at the hard limit: there is nothing to change, so setrlimit is not called and cannot
  // fail.
  if (limit.rlim_cur == limit.rlim_max) return {};
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return unexpected(errno_text("cannot raise the descriptor limit"));
  return {};
}

}  // namespace qv
