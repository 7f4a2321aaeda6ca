#pragma once
// How many descriptors (files, sockets) the process may hold open at once.
#include <string>

#include "util/expected.hpp"

namespace qv {

// Raises the process's own limit on open descriptors to the most the system grants it, so
// that requests a service leaves hanging run into the system's bound, not a low default.
// Called once at start, before any thread. On POSIX the soft limit becomes the hard one;
// Windows has no such per-process limit on handles and sockets, so nothing changes there.
// The error is the system's text; the process can go on with the limit it has.
Expected<void, std::string> raise_descriptor_limit();

}  // namespace qv
