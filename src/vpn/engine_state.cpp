/*
 * EngineState owns one engine child process and the config file it was started with. start_engine
 * builds a config from a VLESS link, writes it and launches the engine. stop_engine terminates the
 * child and deletes the file. Start, reset, error, move assignment and destruction all call
 * stop_engine first, so each state runs at most one engine. Status fields are set only by a
 * successful start and cleared by reset_engine.
 */
#include "vpn/engine_state.hpp"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "util/utf8_path.hpp"
#include "vpn/engine_files.hpp"
#include "vpn/singbox_config.hpp"
#include "vpn/vless_link.hpp"

namespace qv {

EngineState::EngineState() = default;
EngineState::EngineState(EngineState&&) noexcept = default;

// This engine is stopped before it is overwritten, so its child and file are not lost.
// Self-assignment is skipped, since it would stop the very engine being kept.
EngineState& EngineState::operator=(EngineState&& other) noexcept {
  if (this != &other) {
    stop_engine(*this);
    child = std::move(other.child);
    config_path = std::move(other.config_path);
    server_id = std::move(other.server_id);
    server_name = std::move(other.server_name);
    connected_since = std::move(other.connected_since);
    last_error = std::move(other.last_error);
    state = other.state;
  }
  return *this;
}

EngineState::~EngineState() { stop_engine(*this); }

Expected<void, std::string> start_engine(EngineState& engine, const EngineFolders& folders, std::string_view link,
                                         std::string server_id, std::string server_name) {
  // The engine of before goes first, even when this start then fails.
  stop_engine(engine);

  auto parsed = parse_vless_link(link);
  // A bad link fails before anything is written to disk.
  if (!parsed) return unexpected(std::move(parsed).error());
  const Json document = build_engine_config(*parsed);
  std::string text;
  try {
    text = write_json_pretty(document);
  } catch (const std::exception& e) {
    return unexpected("config encode error: " + std::string(e.what()));
  }

  const auto& data_dir = folders.app_local_data;
  // app_local_data is itself an Expected; its error is passed on unchanged.
  if (!data_dir) return unexpected(data_dir.error());
  // Neither folder is followed when it is a link: the file is written and later deleted
  // by its fixed name.
  const auto runtime_dir = *data_dir / kRuntimeFolderName;
  if (auto made = create_own_dir(*data_dir); !made) return unexpected(std::move(made).error());
  if (auto made = create_own_dir(runtime_dir); !made) return unexpected(std::move(made).error());
  auto config_path = runtime_dir / kConfigFileName;
  // The engine is given an absolute path when std::filesystem::absolute succeeds; otherwise the
  // relative path is kept.
  if (!config_path.is_absolute()) {
    std::error_code ec;
    if (auto full = std::filesystem::absolute(config_path, ec); !ec) config_path = std::move(full);
  }
  if (auto written = write_file(config_path, text); !written) return unexpected(std::move(written).error());

  // From here on a failure leaves the file on disk, unrecorded; the next start overwrites it.
  const auto& resource_dir = folders.resource;
  if (!resource_dir) return unexpected("resource dir not found: " + resource_dir.error());
  auto program = find_engine_executable(*resource_dir, folders.fallback);
  if (!program) return unexpected(engine_not_found_text());

  // The engine is started as "run -c <config path>", with the path in UTF-8.
  auto started = ChildProcess::start(*program, {"run", "-c", utf8_of(config_path)});
  if (!started) return unexpected("failed to start VPN engine: " + std::move(started).error());

  // Nothing in the state changes unless the child has started.
  engine.child = std::make_unique<ChildProcess>(std::move(*started));
  engine.config_path = std::move(config_path);
  engine.state = VpnState::Connected;
  engine.server_id = std::move(server_id);
  engine.server_name = std::move(server_name);
  engine.connected_since = utc_now_rfc3339();
  engine.last_error.reset();
  return {};
}

void stop_engine(EngineState& engine) {
  // Moving the child out leaves engine.child null, even if the file removal below is skipped.
  if (auto child = std::move(engine.child)) child->terminate();
  // A folder on the way that has become a link since the start is not followed: the file
  // there is not ours.
  if (auto path = std::exchange(engine.config_path, std::nullopt);
      path && is_own_dir(path->parent_path()) && is_own_dir(path->parent_path().parent_path()))
    (void)remove_file(*path);
}

void reset_engine(EngineState& engine) {
  stop_engine(engine);
  // Unlike set_engine_error, this clears the server, start time and error as well.
  engine.state = VpnState::Disconnected;
  engine.server_id.reset();
  engine.server_name.reset();
  engine.connected_since.reset();
  engine.last_error.reset();
}

void set_engine_error(EngineState& engine, std::string text) {
  stop_engine(engine);
  // The server id, name and start time are kept alongside the error.
  engine.state = VpnState::Error;
  engine.last_error = std::move(text);
}

VpnStatus engine_status(const EngineState& engine) {
  return VpnStatus{engine.state, engine.server_id, engine.server_name, engine.connected_since, engine.last_error};
}

// False when there is no child, when poll gives no status, or when it reports anything other than
// Running.
bool engine_running(EngineState& engine) {
  if (!engine.child) return false;
  auto status = engine.child->poll();
  return status && *status == ChildProcess::Status::Running;
}

}  // namespace qv
