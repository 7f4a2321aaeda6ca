#include "platform/process.hpp"

#include <windows.h>

#include <utility>

#include "platform/windows/command_line.hpp"
#include "platform/windows/process_native.hpp"
#include "platform/windows/system_text.hpp"

namespace qv {
namespace {

// The process has ended: its exit code is kept and its handles closed, so that nothing of
// it stays behind.
void ended(ChildProcess::Native& n) noexcept {
  DWORD code = 0;
  if (::GetExitCodeProcess(n.process.get(), &code)) n.exit_status = static_cast<int>(code);
  n.done = true;
  n.process.reset();
  n.thread.reset();
  n.job.reset();  // whatever the process started and left behind in the job ends with it
}

// A job that ends every process in it once its last handle closes: the engine cannot
// outlive the client, however the client ends, nor leave processes of its own behind.
Expected<UniqueHandle, std::string> make_kill_on_close_job() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return unexpected(last_error_text());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return unexpected(last_error_text());
  return job;
}

}  // namespace

Expected<ChildProcess, std::string> ChildProcess::start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args) {
  std::vector<std::wstring> wide_args;
  wide_args.reserve(args.size());
  for (const auto& arg : args) wide_args.push_back(to_wide(arg));
  std::wstring command_line = windows_command_line(program.native(), wide_args);

  // The standard streams: the null device, opened inheritable so that the child gets it.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueHandle null_device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_device) return unexpected(last_error_text());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_device.get();
  startup.hStdOutput = null_device.get();
  startup.hStdError = null_device.get();

  auto job = make_kill_on_close_job();
  if (!job) return unexpected(std::move(job).error());

  // No flag that hides or detaches a console: a console program gets a console window of
  // its own when the client has none. The client's environment and working folder.
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, nullptr, nullptr, &startup, &info))
    return unexpected(last_error_text());
  auto native = std::make_unique<Native>();
  native->process = UniqueHandle(info.hProcess);
  native->thread = UniqueHandle(info.hThread);
  native->id = info.dwProcessId;
  if (!::AssignProcessToJobObject(job->get(), info.hProcess) || ::ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    std::string error = last_error_text();
    (void)::TerminateProcess(info.hProcess, 1);
    (void)::WaitForSingleObject(info.hProcess, INFINITE);
    return unexpected(std::move(error));
  }
  native->job = std::move(*job);
  return ChildProcess(std::move(native));
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    terminate();
    native_ = std::move(other.native_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { terminate(); }

Expected<ChildProcess::Status, std::string> ChildProcess::poll() {
  if (!native_) return unexpected(system_error_text(ERROR_INVALID_HANDLE));
  Native& n = *native_;
  if (n.done) {
    if (n.exit_status) return Status::Ended;
    return unexpected(system_error_text(ERROR_INVALID_HANDLE));
  }
  switch (::WaitForSingleObject(n.process.get(), 0)) {
    case WAIT_TIMEOUT:
      return Status::Running;
    case WAIT_OBJECT_0:
      ended(n);
      return Status::Ended;
    default:
      return unexpected(last_error_text());
  }
}

void ChildProcess::terminate(std::chrono::milliseconds) noexcept {
  if (!native_ || native_->done) return;
  Native& n = *native_;
  // Windows has no request to end that a program must heed: ended at once, with exit
  // code 1, together with everything it started. An error (it has ended already) changes
  // nothing.
  if (!::TerminateJobObject(n.job.get(), 1)) (void)::TerminateProcess(n.process.get(), 1);
  (void)::WaitForSingleObject(n.process.get(), INFINITE);
  ended(n);
}

}  // namespace qv
