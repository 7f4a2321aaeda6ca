#pragma once
// What the core needs of the application shell. The GTK desktop shell and the headless
// driver both implement it; commands and the setup hook see only this. The state store is
// the same for every shell, so it lives here.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "build_settings.hpp"
#include "util/expected.hpp"

namespace qv {

struct AppState;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The path facility. The local application-data folder is the per-user folder named
  // after the application identifier; the resource folder holds the running program.
  virtual Expected<std::filesystem::path, std::string> app_local_data_dir() const = 0;
  virtual Expected<std::filesystem::path, std::string> resource_dir() const = 0;
  // The folder whose "binaries/" the engine start searches when the resource folder has
  // no engine: the build setting, unless a shell (the headless driver) points elsewhere.
  virtual std::filesystem::path engine_fallback_dir() const { return settings::kEngineFallbackFolder; }

  // The link opener: hands the URL to the desktop's default handler and returns once the
  // desktop has taken it, on the calling thread; the error says why it was not opened.
  virtual Expected<void, std::string> open_url(const std::string& url) = 0;

  // The state store holds one AppState. manage() keeps the first value it is given
  // and returns false (dropping the new one) when one is registered already.
  bool manage(std::shared_ptr<AppState> state) {
    std::lock_guard lock(state_mutex_);
    if (state_) return false;
    state_ = std::move(state);
    return true;
  }
  std::shared_ptr<AppState> app_state() const {
    std::lock_guard lock(state_mutex_);
    return state_;
  }

 private:
  mutable std::mutex state_mutex_;
  std::shared_ptr<AppState> state_;
};

}  // namespace qv
