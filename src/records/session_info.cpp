/*
 * Binds SessionInfo to the shared field-table reader and writer. The traits give its keys and
 * field order, and the four functions only forward to read_record, read_record_list, write_record
 * and write_record_list. So a session is read from the object or the array form, and always
 * written as an object with every field in table order.
 */
#include "records/session_info.hpp"

#include "records/record_reader.hpp"
#include "records/record_writer.hpp"

namespace qv {

template <>
struct RecordTraits<SessionInfo> {
  using K = FieldKind;
  static constexpr std::string_view name = "SessionInfo";
  // This order is also the array form's element order and the written key order. Only is_current
  // may be absent: a five-element array reads with is_current false, and a four-element one fails
  // at created_at.
  static constexpr auto fields = std::make_tuple(
      field("id", &SessionInfo::id, K::Required), field("device_name", &SessionInfo::device_name, K::Required),
      field("ip_address", &SessionInfo::ip_address, K::Required),
      field("last_seen", &SessionInfo::last_seen, K::Required),
      field("created_at", &SessionInfo::created_at, K::Required),
      field("is_current", &SessionInfo::is_current, K::Defaulted));
};

Expected<SessionInfo, std::string> session_info_from_json(Json&& value) { return read_record<SessionInfo>(value); }

Expected<std::vector<SessionInfo>, std::string> session_list_from_json(Json&& value) {
  return read_record_list<SessionInfo>(value);
}

void serialize_session_info(std::string& out, const SessionInfo& session) { write_record(out, session); }

std::string serialize_session_list(const std::vector<SessionInfo>& sessions) { return write_record_list(sessions); }

}  // namespace qv
