// The rules every record reader and writer shares, shown on the real records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_outcome.hpp"
#include "records/field_table.hpp"

namespace qv {
namespace {

using test::Outcome;

// A server object with every required member but "port".
const std::string kServerBase = R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","link":"l")";

// The written value of one member of a written record (values here hold no ',' or '}').
std::string written_member(const std::string& written, const std::string& key) {
  // The marker holds both quotes and the colon, so keys such as "ports" or "import" cannot match
  // it.
  const std::string marker = "\"" + key + "\":";
  const auto at = written.find(marker);
  // An error text does not start with '{', and a record without the key cannot be cut, so in both
  // cases the whole outcome is returned unchanged; this lets one table hold written values and
  // error texts alike.
  if (written.empty() || written[0] != '{' || at == std::string::npos) return written;
  const auto begin = at + marker.size();
  // For ,"port":443,"link" the value runs from just after the colon to the next comma, which gives
  // 443.
  return written.substr(begin, written.find_first_of(",}", begin) - begin);
}

// One number member placed where it belongs in a subscription answer.
std::string subscription_with(const std::string& key, const std::string& value) {
  // port and ping_ms belong to a server, so they go into a one-element servers list built on
  // kServerBase; ping_ms also needs the required port, which is set to 1. Every other key goes at
  // the top level beside has_subscription.
  if (key == "port") return R"({"has_subscription":true,"servers":[)" + kServerBase + ",\"port\":" + value + "}]}";
  if (key == "ping_ms") {
    return R"({"has_subscription":true,"servers":[)" + kServerBase + ",\"port\":1,\"ping_ms\":" + value + "}]}";
  }
  return R"({"has_subscription":true,")" + key + "\":" + value + "}";
}

// Each value is placed into a subscription answer, which is read and written back, and then the
// member's written text is compared.
TEST(RecordNumbers, IntegersByRangeFloatsAnyNumber) {
  struct Case {
    const char* key;
    const char* value;
    const char* outcome;  // the member as written back, or the conversion text
  } cases[] = {
      // u16
      {"port", "0", "0"},
      {"port", "65535", "65535"},
      {"port", "65536", "invalid value: integer `65536`, expected u16"},
      {"port", "70000", "invalid value: integer `70000`, expected u16"},
      {"port", "-1", "invalid value: integer `-1`, expected u16"},
      {"port", "443.0", "invalid type: floating point `443.0`, expected u16"},
      {"port", "4.43e2", "invalid type: floating point `443.0`, expected u16"},
      {"port", R"("443")", R"(invalid type: string "443", expected u16)"},
      {"port", "null", "invalid type: null, expected u16"},
      // optional u32
      {"ping_ms", "4294967295", "4294967295"},
      {"ping_ms", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"ping_ms", "-5", "invalid value: integer `-5`, expected u32"},
      {"ping_ms", "null", "null"},
      {"ping_ms", "true", "invalid type: boolean `true`, expected u32"},
      // i64
      {"data_limit", "-3", "-3"},
      {"data_limit", "9223372036854775807", "9223372036854775807"},
      {"data_limit", "-9223372036854775808", "-9223372036854775808"},
      {"data_limit", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"data_limit", "18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`, expected i64"},
      {"data_limit", "5.0", "invalid type: floating point `5.0`, expected i64"},
      {"data_limit", "1e2", "invalid type: floating point `100.0`, expected i64"},
      {"days_left", "-2", "-2"},
      {"days_left", "2.0", "invalid type: floating point `2.0`, expected i64"},
      {"days_left", "null", "null"},
      // f64
      {"used_traffic_gb", "12", "12.0"},
      {"used_traffic_gb", "3", "3.0"},
      {"used_traffic_gb", "-7", "-7.0"},
      {"used_traffic_gb", "0.1", "0.1"},
      {"used_traffic_gb", "1e2", "100.0"},
      {"used_traffic_gb", "18446744073709551615", "1.8446744073709552e+19"},
      {"used_traffic_gb", R"("1.5")", R"(invalid type: string "1.5", expected f64)"},
      {"used_traffic_gb", "false", "invalid type: boolean `false`, expected f64"},
      {"used_traffic_gb", "null", "invalid type: null, expected f64"},
  };
  // An integer of the wrong range, such as -1 for a u16, is an invalid value. A number written
  // with a dot or an exponent, or one beyond u64 such as 18446744073709551616, is read as a float
  // and gives an invalid type, printed in its shortest form with a fractional part (4.43e2 becomes
  // 443.0). An f64 field takes any number and writes it as a float.
  for (const auto& c : cases) {
    EXPECT_EQ(written_member(test::subscription(subscription_with(c.key, c.value)), c.key), c.outcome)
        << c.key << " = " << c.value;
  }
}

// No JSON kind becomes another: 0 and 1 are no booleans, digits are no text, and so on.
TEST(RecordTypes, NoConversionBetweenKinds) {
  // Each text has one member of the wrong JSON kind. The error names the found kind as
  // describe_unexpected does, then the expected one: a list field expects a sequence, and a list
  // element expects struct ServerInfo.
  struct Case {
    Outcome read;
    std::string text;
    const char* error;
  } cases[] = {
      {test::subscription, R"({"has_subscription":1})", "invalid type: integer `1`, expected a boolean"},
      {test::subscription, R"({"has_subscription":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {test::plan, R"({"key":7,"name":"n","price":1,"days":1,"trial":false})",
       "invalid type: integer `7`, expected a string"},
      {test::user, R"({"id":1,"email":["a"],"is_verified":true,"created_at":"t"})",
       "invalid type: sequence, expected a string"},
      {test::user, R"({"id":1,"email":{"a":1},"is_verified":true,"created_at":"t"})",
       "invalid type: map, expected a string"},
      {test::subscription, R"({"has_subscription":true,"servers":{}})", "invalid type: map, expected a sequence"},
      {test::subscription, R"({"has_subscription":true,"servers":"x"})",
       R"(invalid type: string "x", expected a sequence)"},
      {test::subscription, R"({"has_subscription":true,"servers":[5]})",
       "invalid type: integer `5`, expected struct ServerInfo"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.error) << c.text;
}

// Absent key, null value and a short array, for each of the four field kinds.
TEST(RecordKinds, AbsentNullAndShortArray) {
  // Required fields fail when absent, null or past the array's end. Optional ones read an absent
  // key or null as null. Defaulted ones take their default (is_current becomes false) when absent
  // or past the end of a short array, but they refuse null. Fields that are both optional and
  // defaulted accept all three and read them as null.
  struct Case {
    Outcome read;
    std::string text;
    std::string outcome;
  } cases[] = {
      // required
      {test::server, R"({"flag":"f","city":"c","protocol":"p","tag":"t","host":"h","port":1,"link":"l"})",
       "missing field `name`"},
      {test::server, kServerBase + R"(,"port":1,"tag":null})", "invalid type: null, expected a string"},
      {test::server, R"(["n","f","c","p","t","h",1])", "invalid length 7, expected struct ServerInfo with 10 elements"},
      // optional, not defaulted
      {test::user, R"({"id":1,"email":"e","is_verified":true,"created_at":"t"})",
       R"({"id":1,"email":"e","is_verified":true,"marzban_username":null,"created_at":"t"})"},
      {test::user, R"({"id":1,"email":"e","is_verified":true,"marzban_username":null,"created_at":"t"})",
       R"({"id":1,"email":"e","is_verified":true,"marzban_username":null,"created_at":"t"})"},
      {test::user, R"([1,"e",true,null,"t"])",
       R"({"id":1,"email":"e","is_verified":true,"marzban_username":null,"created_at":"t"})"},
      {test::user, R"([1,"e",true])", "invalid length 3, expected struct UserInfo with 5 elements"},
      {test::plan, R"(["k","n",1,null,30,false])",
       R"({"key":"k","name":"n","price":1.0,"old_price":null,"days":30,"trial":false})"},
      {test::plan, R"(["k","n",1])", "invalid length 3, expected struct PlanInfo with 6 elements"},
      // defaulted
      {test::session, R"({"id":1,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c"})",
       R"({"id":1,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c","is_current":false})"},
      {test::session, R"({"id":1,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c","is_current":null})",
       "invalid type: null, expected a boolean"},
      {test::session, R"([1,"d","i","l","c"])",
       R"({"id":1,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c","is_current":false})"},
      {test::session, R"([1,"d","i","l","c",null])", "invalid type: null, expected a boolean"},
      {test::subscription, R"({"has_subscription":true,"status":null})", "invalid type: null, expected a string"},
      {test::subscription, R"({"has_subscription":true,"servers":null})", "invalid type: null, expected a sequence"},
      // optional and defaulted
      {test::payment, R"({"status":"s"})", R"({"status":"s","plan_key":null})"},
      {test::payment, R"({"status":"s","plan_key":null})", R"({"status":"s","plan_key":null})"},
      {test::payment, R"(["s"])", R"({"status":"s","plan_key":null})"},
      {test::payment, R"(["s",null])", R"({"status":"s","plan_key":null})"},
      {test::payment, R"(["s","p"])", R"({"status":"s","plan_key":"p"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
}

// One record reader with its name as error texts show it, its field count, and one valid value per
// field in field order; ArrayLength requires elements to have exactly fields entries.
struct RecordSample {
  Outcome read;
  const char* name;
  std::size_t fields;
  std::vector<std::string> elements;  // a valid array form with every field
};

// Built once on the first call as a function-local static and shared by the RecordShape tests.
const std::vector<RecordSample>& samples() {
  static const std::vector<RecordSample> all = {
      {test::subscription, "SubscriptionInfo", 13,
       {"true", R"("s")", R"("e")", "1", R"("u")", R"("v")", "[]", "1.5", "2", R"("n")", "false", "null", "true"}},
      {test::server, "ServerInfo", 10,
       {R"("n")", R"("f")", R"("c")", R"("p")", R"("t")", R"("h")", "443", R"("l")", R"("id")", "20"}},
      {test::user, "UserInfo", 5, {"1", R"("e")", "true", "null", R"("t")"}},
      {test::session, "SessionInfo", 6, {"1", R"("d")", R"("i")", R"("l")", R"("c")", "true"}},
      {test::plan, "PlanInfo", 6, {R"("k")", R"("n")", "300", "null", "30", "false"}},
      {test::payment, "PaymentStatus", 2, {R"("succeeded")", R"("p")"}},
  };
  return all;
}

// Repeats elements cyclically up to count. With the two PaymentStatus elements and a count of 3 it
// builds ["succeeded","p","succeeded"], so an array one element too long can be built for every
// record.
std::string array_of(const std::vector<std::string>& elements, std::size_t count) {
  std::string out = "[";
  // The first element gets no comma; elements must hold at least one entry, because i %
  // elements.size() needs a non-zero size.
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + elements[i % elements.size()];
  return out + "]";
}

// Each of the six samples is tried with each of the six scalar values. Every one fails with an
// invalid type that names the value as describe_unexpected does and expects struct followed by the
// record's name.
TEST(RecordShape, NeitherObjectNorArrayFails) {
  const std::pair<const char*, const char*> values[] = {
      {R"("x")", R"(string "x")"}, {"5", "integer `5`"}, {"-5", "integer `-5`"}, {"5.5", "floating point `5.5`"},
      {"true", "boolean `true`"},  {"null", "null"},
  };
  for (const auto& r : samples()) {
    for (const auto& [text, found] : values) {
      EXPECT_EQ(r.read(text), std::string("invalid type: ") + found + ", expected struct " + r.name) << text;
    }
  }
}

// The full array reads as a record. An empty array reports length 0 against the field count, and
// one element too many gives the fewer-elements text instead.
TEST(RecordShape, ArrayLength) {
  for (const auto& r : samples()) {
    ASSERT_EQ(r.elements.size(), r.fields) << r.name;
    // Only the first character is checked, which is enough to tell a written record from the error
    // texts used in these tests.
    const std::string exact = r.read(array_of(r.elements, r.fields));
    EXPECT_EQ(exact.front(), '{') << r.name << ": " << exact;
    EXPECT_EQ(r.read("[]"), std::string("invalid length 0, expected struct ") + r.name + " with " +
                                std::to_string(r.fields) + " elements");
    EXPECT_EQ(r.read(array_of(r.elements, r.fields + 1)),
              "invalid length " + std::to_string(r.fields + 1) + ", expected fewer elements in array");
  }
}

// Keys are compared byte for byte; unknown members are skipped whatever they hold; the JSON
// value keeps the later of two equal keys.
TEST(RecordKeys, UnknownRepeatedAndCased) {
  // Keys match exactly, so "Port" and "port " leave port missing. Unknown members of any shape,
  // even 1e300, are skipped. With a repeated key the later value wins before the record is read,
  // so a bad first "port" raises no error. When absent, server_id is written as an empty string
  // and ping_ms as null.
  struct Case {
    Outcome read;
    std::string text;
    std::string outcome;
  } cases[] = {
      {test::server, kServerBase + R"(,"Port":443})", "missing field `port`"},
      {test::server, kServerBase + R"(,"port ":443})", "missing field `port`"},
      {test::server, kServerBase + R"(,"port":1,"x":{"y":[null]},"z":[1,"a"],"w":null,"v":1e300})",
       R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","port":1,"link":"l","server_id":"","ping_ms":null})"},
      {test::server, kServerBase + R"(,"port":1,"port":2})",
       R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","port":2,"link":"l","server_id":"","ping_ms":null})"},
      {test::server, kServerBase + R"(,"port":"bad","port":2})",
       R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","port":2,"link":"l","server_id":"","ping_ms":null})"},
      {test::session, R"({"Id":1,"device_name":"d","ip_address":"i","last_seen":"l","created_at":"c"})",
       "missing field `id`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
}

// Every present member is checked before any missing field is reported, walking keys in byte
// order. email, id and is_verified sort in that order, so email's 2 is reported even though
// is_verified comes first in the text. Missing fields then follow field order.
TEST(RecordErrors, WhichErrorComesFirst) {
  struct Case {
    Outcome read;
    std::string text;
    const char* error;
  } cases[] = {
      // object form: a bad member before any missing field
      {test::server, R"({"port":"x"})", R"(invalid type: string "x", expected u16)"},
      // object form: the first bad member in byte order of keys, not in text order
      {test::server, R"({"tag":1,"city":2})", "invalid type: integer `2`, expected a string"},
      {test::user, R"({"is_verified":1,"email":2,"id":"x"})", "invalid type: integer `2`, expected a string"},
      // object form: missing fields in field order
      {test::user, R"({"is_verified":true,"created_at":"t"})", "missing field `id`"},
      {test::user, R"({"id":1,"email":"e","is_verified":true,"marzban_username":"m"})", "missing field `created_at`"},
      {test::session, R"({"id":1,"ip_address":"i","last_seen":"l"})", "missing field `device_name`"},
      {test::subscription, "{}", "missing field `has_subscription`"},
      // array form: a bad element before the length checks
      {test::user, R"(["x"])", R"(invalid type: string "x", expected i64)"},
      {test::user, R"([1,"e",true,null,"t","extra",7])", "invalid length 7, expected fewer elements in array"},
      {test::user, R"([1,"e",true,null,5,"extra"])", "invalid type: integer `5`, expected a string"},
      // lists: the first bad element fails the whole record
      {test::subscription,
       R"({"has_subscription":true,"servers":[)" + kServerBase + R"(,"port":1},)" + kServerBase + R"(}]})",
       "missing field `port`"},
      {test::subscription, R"({"has_subscription":true,"servers":[[1]]})",
       "invalid type: integer `1`, expected a string"},
  };
  // In array form the elements up to the field count are read in order and the first bad one wins.
  // A too-long array is reported only when those elements all read, so "extra" and 7 are never
  // checked, while 5 in the created_at place is.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.error) << c.text;
}

// A list reader refuses anything but an array, even an object or null. Each element may take
// either form, and the list is written as an array of objects, or [] when empty.
TEST(RecordLists, MustBeArraysOfRecords) {
  struct Case {
    Outcome read;
    std::string text;
    std::string outcome;
  } cases[] = {
      {test::sessions, "[]", "[]"},
      {test::sessions, "{}", "invalid type: map, expected a sequence"},
      {test::sessions, "null", "invalid type: null, expected a sequence"},
      {test::sessions, R"([[1,"a","b","c","d"],[-2,"e","f","g","h",true]])",
       R"([{"id":1,"device_name":"a","ip_address":"b","last_seen":"c","created_at":"d","is_current":false},)"
       R"({"id":-2,"device_name":"e","ip_address":"f","last_seen":"g","created_at":"h","is_current":true}])"},
      {test::sessions, R"([[1,"a","b","c","d"],[2.0,"e","f","g","h"]])",
       "invalid type: floating point `2.0`, expected i64"},
      {test::plans, "[]", "[]"},
      {test::plans, R"({"key":"k"})", "invalid type: map, expected a sequence"},
      {test::plans, R"([["a","A",100,null,30,true],{"key":"b","name":"B","price":2.5,"old_price":3,"days":7,"trial":false}])",
       R"([{"key":"a","name":"A","price":100.0,"old_price":null,"days":30,"trial":true},)"
       R"({"key":"b","name":"B","price":2.5,"old_price":3.0,"days":7,"trial":false}])"},
      {test::plans, R"([["a","A",100,null,30,true],["b"]])",
       "invalid length 1, expected struct PlanInfo with 6 elements"},
  };
  // One bad element, such as 2.0 for an i64 id or a one-element plan array, fails the whole list
  // with that element's error.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
}

// Texts keep every character and are written with the JSON escapes.
TEST(RecordTexts, WrittenWithEscapes) {
  const std::string text = R"({"status":"q\"b\\s\/\b\t\n\f\r\u0001\u001F\u007f é\u0436😀"})";
  EXPECT_EQ(test::payment(text), "{\"status\":\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f \xC3\xA9\xD0\xB6"
                                 "\xF0\x9F\x98\x80\",\"plan_key\":null}");
}

// Every text taken from the service has a length cap: at the cap it reads, one byte more
// fails like a malformed member, in either form and inside a list.
TEST(RecordTexts, LengthIsCapped) {
  // A server with every required member, port 1 and a server_id, so each listed key can be
  // overwritten with a long text.
  const Json server = Json::parse(kServerBase + R"(,"port":1,"server_id":"s"})");
  struct Case {
    Outcome read;
    Json base;
    std::vector<std::string> keys;
    std::size_t cap;
  } cases[] = {
      {test::server, server, {"name", "flag", "city", "protocol", "tag", "host", "server_id"}, kMaxRecordText},
      {test::server, server, {"link"}, kMaxRecordLink},
      {test::subscription, Json{{"has_subscription", true}}, {"status", "expire_at", "username", "frozen_until"}, kMaxRecordText},
      {test::subscription, Json{{"has_subscription", true}}, {"subscription_url", "vless_link"}, kMaxRecordLink},
      {test::user,
       Json{{"id", 1}, {"email", "e"}, {"is_verified", true}, {"created_at", "c"}},
       {"email", "marzban_username", "created_at"},
       kMaxRecordText},
      {test::session,
       Json{{"id", 1}, {"device_name", "d"}, {"ip_address", "i"}, {"last_seen", "l"}, {"created_at", "c"}},
       {"device_name", "ip_address", "last_seen", "created_at"},
       kMaxRecordText},
      {test::plan, Json{{"key", "k"}, {"name", "n"}, {"price", 1}, {"days", 1}, {"trial", false}}, {"key", "name"}, kMaxRecordText},
      {test::payment, Json{{"status", "s"}}, {"status", "plan_key"}, kMaxRecordText},
  };
  // For every listed key the value is set to exactly cap 'x' bytes and then to cap + 1. At the cap
  // the text must appear in the written outcome; one byte more must give the length error naming
  // both numbers. Link fields use the separate kMaxRecordLink cap.
  for (const auto& c : cases) {
    for (const auto& key : c.keys) {
      for (std::size_t length : {c.cap, c.cap + 1}) {
        Json value = c.base;
        value[key] = std::string(length, 'x');
        const std::string outcome = c.read(write_json(value));
        if (length == c.cap) {
          EXPECT_NE(outcome.find(std::string(length, 'x')), std::string::npos) << key;
        } else {
          EXPECT_EQ(outcome, "invalid length " + std::to_string(length) + ", expected a string of at most " +
                                 std::to_string(c.cap) + " bytes")
              << key;
        }
      }
    }
  }
  // The cap also holds in array form, where the long name is checked before the eight-element
  // array's length. With kMaxRecordText at 4096, the 4097-byte name gives this error.
  const std::string long_name(kMaxRecordText + 1, 'n');
  EXPECT_EQ(test::server(R"([")" + long_name + R"(","f","c","p","t","h",1,"l"])"),
            "invalid length 4097, expected a string of at most 4096 bytes");
  Json long_server = server;
  long_server["name"] = long_name;
  // The first server in the list is valid; the second one's long name fails the whole answer.
  EXPECT_EQ(test::subscription(write_json(Json{{"has_subscription", true}, {"servers", {server, long_server}}})),
            "invalid length 4097, expected a string of at most 4096 bytes");
}

}  // namespace
}  // namespace qv
