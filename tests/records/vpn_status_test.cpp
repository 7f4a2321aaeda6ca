/*
 * Checks that VpnStatus is written as five keys in fixed order, with absent members written as
 * null, and that every VpnState value maps to its lowercase text.
 */
#include "records/vpn_status.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A default VpnStatus is disconnected with every optional member null. Backslashes and newlines
// are escaped, non-ASCII text is written as is, and an empty error stays "" rather than becoming
// null.
TEST(VpnStatus, FiveKeysInOrderWithNulls) {
  struct Case {
    VpnStatus status;
    const char* text;
  } cases[] = {
      {{}, R"({"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null})"},
      {{VpnState::Connected, "nl-1", "Нидерланды", "2025-01-01T10:00:00.123456Z", std::nullopt},
       R"({"state":"connected","server_id":"nl-1","server_name":"Нидерланды","connected_since":"2025-01-01T10:00:00.123456Z","error":null})"},
      {{VpnState::Error, "a", "b\\c", "t", "VPN engine exited unexpectedly\n"},
       R"({"state":"error","server_id":"a","server_name":"b\\c","connected_since":"t","error":"VPN engine exited unexpectedly\n"})"},
      {{VpnState::Error, std::nullopt, std::nullopt, std::nullopt, ""},
       R"({"state":"error","server_id":null,"server_name":null,"connected_since":null,"error":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_vpn_status(c.status), c.text);
}

TEST(VpnState, Texts) {
  struct Case {
    VpnState state;
    const char* text;
  } cases[] = {{VpnState::Disconnected, "disconnected"},
               {VpnState::Connecting, "connecting"},
               {VpnState::Connected, "connected"},
               {VpnState::Disconnecting, "disconnecting"},
               {VpnState::Error, "error"}};
  // Each state's text is the same lowercase word used for "state" in the status output.
  for (const auto& c : cases) EXPECT_EQ(serialize_vpn_state(c.state), c.text);
}

}  // namespace
}  // namespace qv
