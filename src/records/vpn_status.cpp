/*
 * Writes VpnStatus as JSON through the shared record writer. The status is never read, so the
 * VpnState field type defines only write, which emits the state's text in quotes.
 */
#include "records/vpn_status.hpp"

#include "records/record_writer.hpp"

namespace qv {

// Only written: the state as its text.
template <>
struct FieldType<VpnState> {
  // The text goes in without escaping; every text serialize_vpn_state returns is a plain lowercase
  // word.
  static void write(std::string& out, VpnState state) {
    out += '"';
    out += serialize_vpn_state(state);
    out += '"';
  }
};

template <>
struct RecordTraits<VpnStatus> {
  using K = FieldKind;
  static constexpr std::string_view name = "VpnStatus";
  static constexpr auto fields = std::make_tuple(
      field("state", &VpnStatus::state, K::Required), field("server_id", &VpnStatus::server_id, K::Optional),
      field("server_name", &VpnStatus::server_name, K::Optional),
      field("connected_since", &VpnStatus::connected_since, K::Optional),
      field("error", &VpnStatus::error, K::Optional));
};

std::string_view serialize_vpn_state(VpnState state) {
  switch (state) {
    case VpnState::Disconnected: return "disconnected";
    case VpnState::Connecting: return "connecting";
    case VpnState::Connected: return "connected";
    case VpnState::Disconnecting: return "disconnecting";
    case VpnState::Error: return "error";
  }
  // Reached only for a value outside the five enumerators, e.g. a VpnState cast from 7; such a
  // state is written as error.
  return "error";
}

std::string serialize_vpn_status(const VpnStatus& status) { return write_record(status); }

}  // namespace qv
