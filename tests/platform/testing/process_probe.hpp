#pragma once
// Test-only view of a child process's native side, for checks the product has no use for:
// its identity, ending it from outside, and whether it is gone. The product never
// includes this; each back end implements it beside its other seams.
#include <cstdint>
#include <optional>

#include "platform/process.hpp"

namespace qv::testing {

// The process id, as the process itself would tell it.
std::int64_t process_id(const ChildProcess& child);

// Ends the process from outside, as another program would (without our handle's help).
bool kill_from_outside(const ChildProcess& child);

// True when no process of that id exists any more, not even one ended but not yet
// released by its parent.
bool process_gone(std::int64_t id);

// The exit status recorded once the process has ended: its exit code (on POSIX the signal
// number + 128 when a signal ended it); nullopt while it runs.
std::optional<int> recorded_exit_status(const ChildProcess& child);

}  // namespace qv::testing
