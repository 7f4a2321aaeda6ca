#pragma once
// The one record of the VPN engine: its process, its configuration file, the server it
// was started for and the connection state. Every operation expects the engine lock held.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/vpn_status.hpp"
#include "util/expected.hpp"

namespace qv {

class ChildProcess;  // platform/process.hpp

// The folders an engine start needs, as the application shell resolved them (or the
// shell's text for why it could not): the per-user local application-data folder, which
// gets "runtime/sb-config.json"; the resource folder, whose "binaries/" holds the engine;
// and the fallback folder, whose "binaries/" is searched when the resource folder has none.
struct EngineFolders {
  Expected<std::filesystem::path, std::string> app_local_data;
  Expected<std::filesystem::path, std::string> resource;
  std::filesystem::path fallback;
};

struct EngineState {
  std::unique_ptr<ChildProcess> child;
  std::optional<std::filesystem::path> config_path;
  std::optional<std::string> server_id;
  std::optional<std::string> server_name;
  std::optional<std::string> connected_since;
  std::optional<std::string> last_error;
  VpnState state = VpnState::Disconnected;

  EngineState();
  EngineState(EngineState&&) noexcept;
  EngineState& operator=(EngineState&&) noexcept;
  ~EngineState();  // stops the engine
};

// Stops any engine, writes the configuration for `link` and starts the engine.
Expected<void, std::string> start_engine(EngineState& engine, const EngineFolders& folders, std::string_view link,
                                         std::string server_id, std::string server_name);
void stop_engine(EngineState& engine);
void reset_engine(EngineState& engine);
void set_engine_error(EngineState& engine, std::string text);
VpnStatus engine_status(const EngineState& engine);
// Asks, without waiting, whether the recorded engine process still runs (false when there
// is none or the question fails).
bool engine_running(EngineState& engine);

}  // namespace qv
