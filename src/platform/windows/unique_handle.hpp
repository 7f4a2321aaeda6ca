#pragma once
// Owners of what Windows hands out: kernel object handles and LocalAlloc memory. Private to
// the Windows back ends.
#include <windows.h>

#include <utility>

namespace qv {

// A kernel object handle, closed with CloseHandle. Both null and INVALID_HANDLE_VALUE mean
// none (the system's calls use one or the other for failure).
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(valid(handle) ? handle : nullptr) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Closes now, so that a failing close can be reported.
  bool close() {
    const bool closed = handle_ == nullptr || ::CloseHandle(handle_) != 0;
    handle_ = nullptr;
    return closed;
  }
  void reset() { (void)close(); }

 private:
  static bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  HANDLE handle_ = nullptr;
};

// Memory that a system call allocated with LocalAlloc for the caller, freed with LocalFree.
template <class T>
class LocalMemory {
 public:
  LocalMemory() = default;
  explicit LocalMemory(T* memory) : memory_(memory) {}
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;
  ~LocalMemory() {
    if (memory_ != nullptr) ::LocalFree(memory_);
  }

  T* get() const { return memory_; }
  // For calls that hand the memory out through a pointer argument.
  T** out() { return &memory_; }

 private:
  T* memory_ = nullptr;
};

}  // namespace qv
