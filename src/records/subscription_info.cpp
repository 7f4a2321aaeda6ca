/*
 * Gives ServerInfo and SubscriptionInfo their field tables and exposes the read and write entry
 * points over the shared record reader and writer. A subscription's servers member is a vector of
 * ServerInfo, read and written through FieldType<std::vector<ServerInfo>>, which
 * serialize_servers_field also uses on its own.
 */
#include "records/subscription_info.hpp"

#include "records/record_reader.hpp"
#include "records/record_writer.hpp"

namespace qv {

template <>
struct RecordTraits<ServerInfo> {
  using K = FieldKind;
  static constexpr std::string_view name = "ServerInfo";
  // Link texts are capped at kMaxRecordLink bytes; a longer one fails as an invalid length before
  // it is converted. In array form an eight-element array leaves server_id empty and ping_ms
  // absent, while a seven-element one fails at link as too few elements.
  static constexpr auto fields = std::make_tuple(
      field("name", &ServerInfo::name, K::Required), field("flag", &ServerInfo::flag, K::Required),
      field("city", &ServerInfo::city, K::Required), field("protocol", &ServerInfo::protocol, K::Required),
      field("tag", &ServerInfo::tag, K::Required), field("host", &ServerInfo::host, K::Required),
      field("port", &ServerInfo::port, K::Required), field("link", &ServerInfo::link, K::Required, kMaxRecordLink),
      field("server_id", &ServerInfo::server_id, K::Defaulted),
      field("ping_ms", &ServerInfo::ping_ms, K::OptionalDefaulted));
};

template <>
struct RecordTraits<SubscriptionInfo> {
  using K = FieldKind;
  using S = SubscriptionInfo;
  static constexpr std::string_view name = "SubscriptionInfo";
  // Only has_subscription is required, so in array form even a one-element array is complete. An
  // empty array fails at has_subscription.
  static constexpr auto fields = std::make_tuple(
      field("has_subscription", &S::has_subscription, K::Required), field("status", &S::status, K::Defaulted),
      field("expire_at", &S::expire_at, K::OptionalDefaulted), field("days_left", &S::days_left, K::OptionalDefaulted),
      field("subscription_url", &S::subscription_url, K::Defaulted, kMaxRecordLink),
      field("vless_link", &S::vless_link, K::Defaulted, kMaxRecordLink),
      field("servers", &S::servers, K::Defaulted), field("used_traffic_gb", &S::used_traffic_gb, K::Defaulted),
      field("data_limit", &S::data_limit, K::Defaulted), field("username", &S::username, K::OptionalDefaulted),
      field("frozen", &S::frozen, K::Defaulted), field("frozen_until", &S::frozen_until, K::OptionalDefaulted),
      field("trial_used", &S::trial_used, K::Defaulted));
};

Expected<SubscriptionInfo, std::string> subscription_info_from_json(Json&& value) {
  return read_record<SubscriptionInfo>(value);
}

Expected<ServerInfo, std::string> server_info_from_json(Json&& value) { return read_record<ServerInfo>(value); }

std::string serialize_subscription_info(const SubscriptionInfo& info) {
  std::string out;
  // Reserves 512 bytes plus 256 per server up front, e.g. 1280 for three servers, so the usual
  // output is built without regrowing; a longer one still grows the string.
  out.reserve(512 + info.servers.size() * 256);
  write_record(out, info);
  return out;
}

// Appends the servers list in the same form it takes as the servers field of a written
// subscription, with no key and no surrounding braces.
void serialize_servers_field(std::string& out, const std::vector<ServerInfo>& servers) {
  FieldType<std::vector<ServerInfo>>::write(out, servers);
}

void serialize_server_info(std::string& out, const ServerInfo& server) { write_record(out, server); }

}  // namespace qv
