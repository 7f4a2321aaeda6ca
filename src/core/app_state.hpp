#pragma once
// The one application state record, built by the setup hook and kept for the whole process.
#include <memory>
#include <mutex>
#include <string>

#include "api_client/api_client.hpp"
#include "core/app_handle.hpp"
#include "util/expected.hpp"
#include "vpn/engine_state.hpp"

namespace qv {

// The engine record behind its blocking lock. Commands take it on the runtime's blocking
// thread (run_blocking), never on a worker thread; the exit handling on the main thread.
struct EngineLock {
  std::mutex mutex;
  EngineState state;
  // Set by the exit handling: from then on no engine is started, so a connect whose
  // subscription arrives while the program ends cannot leave an engine behind it.
  bool closed = false;
};

struct AppState {
  ApiClient api;
  EngineLock engine;
};

// The setup hook: builds the account service client (session restored from the session
// file, or an empty jar) and registers the one AppState with the shell's state store.
// Fails only when the HTTP client cannot be built ("failed to build http client"); the
// caller treats that as fatal (exit code 101).
Expected<void, std::string> setup_app(AppHandle& app, const ApiClientOptions& options = {});

// Exit handling: takes the engine lock, stops the engine (process ended, its configuration
// file deleted) and closes the lock to later starts. Does nothing when no state is
// registered.
void on_app_exit(AppHandle& app);

}  // namespace qv
