#include "platform/thread.hpp"

#include <windows.h>

#include <exception>

#include "platform/windows/system_text.hpp"
#include "platform/windows/unique_handle.hpp"

namespace qv {
namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

DWORD WINAPI run_job(LPVOID data) {
  auto* job = static_cast<Job*>(data);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return 0;
}

}  // namespace

Expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  Job job{&work, nullptr};
  // The size is what the thread may grow to (its reservation), not what it starts with.
  UniqueHandle thread(::CreateThread(nullptr, stack_bytes, run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return unexpected(last_error_text());
  ::WaitForSingleObject(thread.get(), INFINITE);
  thread.reset();
  if (job.failure) std::rethrow_exception(job.failure);
  return {};
}

}  // namespace qv
