#pragma once
// Runs a task on the process's runtime and waits for its result, as a command would.
#include <future>
#include <memory>

#include "runtime/runtime.hpp"

namespace qv::testing {

namespace detail {
template <class T>
Task<void> fulfil(Task<T> task, std::shared_ptr<std::promise<T>> promise) {
  promise->set_value(co_await std::move(task));
}
}  // namespace detail

template <class T>
T run_task(Task<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  runtime().spawn_detached(detail::fulfil(std::move(task), promise));
  return future.get();
}

}  // namespace qv::testing
