/*
 * Plain records for a subscription answer and the servers it lists, with defaulted equality that
 * compares field by field. The reader starts from a value-initialised record, so the member
 * defaults here are what a non-required field holds when the JSON leaves it out.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv {

struct ServerInfo {
  std::string name;
  std::string flag;
  std::string city;
  std::string protocol;
  std::string tag;
  std::string host;
  std::uint16_t port = 0;
  std::string link;
  std::string server_id;
  // Empty when the key is absent or the array ends before it; the writer then emits null.
  std::optional<std::uint32_t> ping_ms;
  friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

struct SubscriptionInfo {
  bool has_subscription = false;
  std::string status;
  // Like days_left, username and frozen_until, this stays empty when absent and is written as
  // null. The plain members instead keep the zero, false or empty defaults.
  std::optional<std::string> expire_at;
  std::optional<std::int64_t> days_left;
  std::string subscription_url;
  std::string vless_link;
  std::vector<ServerInfo> servers;
  double used_traffic_gb = 0.0;
  std::int64_t data_limit = 0;
  std::optional<std::string> username;
  bool frozen = false;
  std::optional<std::string> frozen_until;
  bool trial_used = false;
  friend bool operator==(const SubscriptionInfo&, const SubscriptionInfo&) = default;
};

// Readers consume the value; the error is the conversion text (becomes ApiError Decode).
Expected<SubscriptionInfo, std::string> subscription_info_from_json(Json&& value);
Expected<ServerInfo, std::string> server_info_from_json(Json&& value);

std::string serialize_subscription_info(const SubscriptionInfo& info);
void serialize_servers_field(std::string& out, const std::vector<ServerInfo>& servers);
void serialize_server_info(std::string& out, const ServerInfo& server);

}  // namespace qv
