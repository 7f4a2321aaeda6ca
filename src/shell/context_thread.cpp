#include "shell/context_thread.hpp"

#include <pthread.h>

#include <optional>

namespace qv::shell {
namespace {

struct Job {
  AssetRecord assets;
  std::optional<Expected<AppContext, std::string>> result;
};

void* build(void* data) {
  auto* job = static_cast<Job*>(data);
  job->result.emplace(app_context(std::move(job->assets)));
  return nullptr;
}

}  // namespace

Expected<AppContext, ContextThreadError> build_context_on_thread(AssetRecord assets) {
  Job job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, kContextThreadStack) == 0 &&
              pthread_create(&thread, &attr, build, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started)
    return unexpected(ContextThreadError{ContextThreadError::Kind::ThreadNotStarted,
                                         "unable to create thread with 8MiB stack"});
  pthread_join(thread, nullptr);
  if (!*job.result) return unexpected(ContextThreadError{ContextThreadError::Kind::ContextFailed, job.result->error()});
  return std::move(*job.result).value();
}

}  // namespace qv::shell
