#pragma once
// Reads a JSON text as one record and writes it back: the outcome is the written text, or
// the conversion error's text. Tables of (outcome function, input, expected) then cover
// reading, error texts and byte-exact writing at once.
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "records/plan_info.hpp"
#include "records/session_info.hpp"
#include "records/subscription_info.hpp"
#include "records/user_info.hpp"

namespace qv::test {

using Outcome = std::string (*)(std::string_view);

template <class Read, class Write>
std::string outcome(std::string_view text, Read read, Write write) {
  auto json = read_json(text);
  if (!json) return "not JSON: " + json.error();
  auto record = read(std::move(*json));
  if (!record) return record.error();
  return write(*record);
}

inline std::string subscription(std::string_view text) {
  return outcome(text, subscription_info_from_json, serialize_subscription_info);
}
inline std::string server(std::string_view text) {
  return outcome(text, server_info_from_json, [](const ServerInfo& s) {
    std::string out;
    serialize_server_info(out, s);
    return out;
  });
}
inline std::string user(std::string_view text) {
  return outcome(text, user_info_from_json, [](const UserInfo& u) { return serialize_user_info(u); });
}
inline std::string session(std::string_view text) {
  return outcome(text, session_info_from_json, [](const SessionInfo& s) {
    std::string out;
    serialize_session_info(out, s);
    return out;
  });
}
inline std::string sessions(std::string_view text) {
  return outcome(text, session_list_from_json, serialize_session_list);
}
inline std::string plan(std::string_view text) {
  return outcome(text, plan_info_from_json, [](const PlanInfo& p) {
    std::string out;
    serialize_plan_info(out, p);
    return out;
  });
}
inline std::string plans(std::string_view text) { return outcome(text, plan_list_from_json, serialize_plan_list); }
inline std::string payment(std::string_view text) {
  return outcome(text, payment_status_from_json, serialize_payment_status);
}

}  // namespace qv::test
