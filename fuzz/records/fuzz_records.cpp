// Bytes -> JSON value -> every record reader. A record that reads must write text that
// reads back as JSON and then as an equal record; the write-only records must write text
// that reads back as JSON holding the same texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "records/plan_info.hpp"
#include "records/session_info.hpp"
#include "records/subscription_info.hpp"
#include "records/user_info.hpp"
#include "records/vpn_status.hpp"

namespace {

// Prints the written text before aborting, so the crash report shows what the writer produced.
[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\nwritten: %s\n", what, text.c_str());
  std::abort();
}

// A written text that is not JSON ends the run with the reader's own error text.
qv::Json reread(const std::string& written) {
  auto json = qv::read_json(written);
  if (!json) fail(("written text does not read back: " + json.error()).c_str(), written);
  return std::move(*json);
}

// Reads a copy of `value` with `read`; when it reads, writes it, reads the text back and
// demands an equal record.
template <class Read, class Write>
void round_trip(const qv::Json& value, Read read, Write write) {
  // The reader gets its own copy, since the same value is handed to every other reader after it.
  auto record = read(qv::Json(value));
  // Input a reader rejects is no failure; only an accepted record is held to the round trip.
  if (!record) return;
  const std::string written = write(*record);
  auto again = read(reread(written));
  if (!again) fail(("written record does not read back: " + again.error()).c_str(), written);
  if (!(*again == *record)) fail("record changed in the round trip", written);
}

// Follows only the first element or member at each level: {"a":["x",1]} gives "x", but [1,"x"]
// gives an empty text because the number 1 comes first.
std::string first_text(const qv::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_structured() && !value.empty()) return first_text(*value.begin());
  return {};
}

void check_written_texts(const qv::Json& value) {
  const std::string a = first_text(value);
  // b never equals a and is never empty: it is a doubled, or, when a is empty, three characters
  // that JSON must escape.
  const std::string b = a.empty() ? std::string("\x01\"\\") : a + a;

  // The status has no connected_since, so its text must hold exactly five members, with null in
  // that slot.
  const qv::VpnStatus status{qv::VpnState::Error, a, b, std::nullopt, b};
  const std::string s = qv::serialize_vpn_status(status);
  const auto js = reread(s);
  if (js.at("state") != "error" || js.at("server_id") != a || js.at("server_name") != b ||
      !js.at("connected_since").is_null() || js.at("error") != b || js.size() != 5) {
    fail("VpnStatus does not read back", s);
  }

  const std::string login = qv::serialize_login_result(qv::DeviceVerificationRequired{a});
  // Compares the whole object, so an extra, missing or renamed member fails as well as a wrong
  // text.
  if (reread(login) != qv::Json{{"kind", "DeviceVerificationRequired"}, {"email", a}}) fail("LoginResult", login);

  const std::string pay = qv::serialize_create_payment_result(qv::RedirectPayment{a, b});
  if (reread(pay) != qv::Json{{"kind", "Redirect"}, {"payment_id", a}, {"confirmation_url", b}}) {
    fail("CreatePaymentResult", pay);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto json = qv::read_json(bytes);
  const std::string repaired = qv::lossy_utf8(bytes);
  // The raw bytes and their lossy UTF-8 repair must both read to equal values or both fail with
  // the same error text.
  if (auto again = qv::read_json(repaired); static_cast<bool>(again) != static_cast<bool>(json) ||
                                            (json ? *again != *json : again.error() != json.error())) {
    fail("bytes and their repaired text read differently", repaired);
  }
  // Only input that reads as JSON goes on to the record readers.
  if (!json) return 0;
  const qv::Json& value = *json;

  round_trip(value, qv::subscription_info_from_json, qv::serialize_subscription_info);
  // Writers that append to a string are wrapped so they return the text, like the other writers.
  round_trip(value, qv::server_info_from_json, [](const qv::ServerInfo& s) {
    std::string out;
    qv::serialize_server_info(out, s);
    return out;
  });
  round_trip(value, qv::user_info_from_json, [](const qv::UserInfo& u) { return qv::serialize_user_info(u); });
  round_trip(value, qv::session_info_from_json, [](const qv::SessionInfo& s) {
    std::string out;
    qv::serialize_session_info(out, s);
    return out;
  });
  round_trip(value, qv::session_list_from_json, qv::serialize_session_list);
  round_trip(value, qv::plan_info_from_json, [](const qv::PlanInfo& p) {
    std::string out;
    qv::serialize_plan_info(out, p);
    return out;
  });
  round_trip(value, qv::plan_list_from_json, qv::serialize_plan_list);
  round_trip(value, qv::payment_status_from_json, qv::serialize_payment_status);
  // Runs on every JSON input, including those that no reader accepted.
  check_written_texts(value);
  return 0;
}
