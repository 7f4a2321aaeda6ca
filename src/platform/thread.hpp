#pragma once
// A short-lived thread with a stack of a given size, run and joined at once.
#include <cstddef>
#include <functional>
#include <string>

#include "util/expected.hpp"

namespace qv {

// Runs `work` on a new thread whose stack holds `stack_bytes`, and waits for the thread
// to end. The error is the operating system's text when the thread cannot be started; an
// exception that leaves `work` is thrown again on the calling thread.
Expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace qv
