/*
 * Declares the connection state and the status record reported for it, along with their text
 * writers.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Each enumerator has a fixed value; any other value of the underlying byte is written as error.
enum class VpnState : std::uint8_t { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3, Error = 4 };

struct VpnStatus {
  VpnState state = VpnState::Disconnected;
  std::optional<std::string> server_id;
  std::optional<std::string> server_name;
  std::optional<std::string> connected_since;
  std::optional<std::string> error;
  friend bool operator==(const VpnStatus&, const VpnStatus&) = default;
};

// "disconnected", "connecting", "connected", "disconnecting", "error".
std::string_view serialize_vpn_state(VpnState state);
// {"state":…,"server_id":…,"server_name":…,"connected_since":…,"error":…}, nulls written.
std::string serialize_vpn_status(const VpnStatus& status);

}  // namespace qv
