#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv {

struct SessionInfo {
  std::int64_t id = 0;
  std::string device_name;
  std::string ip_address;
  std::string last_seen;
  std::string created_at;
  bool is_current = false;
  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

Expected<SessionInfo, std::string> session_info_from_json(Json&& value);
// The answer of GET /api/user/sessions: must be an array (else the wrong-type text for
// "a sequence"); the first element that fails fails the whole list.
Expected<std::vector<SessionInfo>, std::string> session_list_from_json(Json&& value);
void serialize_session_info(std::string& out, const SessionInfo& session);
std::string serialize_session_list(const std::vector<SessionInfo>& sessions);

}  // namespace qv
