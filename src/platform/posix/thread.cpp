/*
 * Runs work on a new pthread with a chosen stack size and blocks until it ends, then rethrows any
 * exception it threw on the caller's thread.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace qv {
namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

Expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  Job job{&work, nullptr};
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr)) return unexpected(std::system_category().message(e));
  pthread_t thread;
  int e = pthread_attr_setstacksize(&attr, stack_bytes);
  if (e == 0) e = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (e != 0) return unexpected(std::system_category().message(e));
  // Joining before returning keeps job and work, both on this stack, alive while the thread uses
  // them.
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return {};
}

}  // namespace qv
