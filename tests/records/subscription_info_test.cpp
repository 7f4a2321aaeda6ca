/*
 * Checks how SubscriptionInfo and its nested server entries are read from JSON objects or
 * positional arrays and written back. Keys are always written in a fixed order, and absent
 * optional members are written as null or as zero values. The read path goes through read_json and
 * then subscription_info_from_json. The write paths are serialize_subscription_info and
 * serialize_servers_field.
 */
#include "records/subscription_info.hpp"

#include <gtest/gtest.h>

#include "record_outcome.hpp"

namespace qv {
namespace {

// This is the output when only has_subscription is supplied. Absent optional text is written as
// null, other strings as "", and numbers as zero. used_traffic_gb is written as 0.0 while
// data_limit is written as 0.
constexpr const char* kEmptySubscription =
    R"({"has_subscription":false,"status":"","expire_at":null,"days_left":null,"subscription_url":"",)"
    R"("vless_link":"","servers":[],"used_traffic_gb":0.0,"data_limit":0,"username":null,"frozen":false,)"
    R"("frozen_until":null,"trial_used":false})";

TEST(SubscriptionInfo, OnlyHasSubscriptionIsNeeded) {
  EXPECT_EQ(test::subscription(R"({"has_subscription":false})"), kEmptySubscription);
  // The one-element array form is enough because has_subscription is the first field and the only
  // required one.
  EXPECT_EQ(test::subscription("[false]"), kEmptySubscription);
  EXPECT_EQ(test::subscription(R"({"has_subscription":false,"servers":[]})"), kEmptySubscription);
  EXPECT_EQ(test::subscription("{}"), "missing field `has_subscription`");
}

// Both forms of a full answer, members in another order and with unknown ones in between,
// are written back with every key in field order.
TEST(SubscriptionInfo, FullRecordBothForms) {
  // The servers list mixes an object entry with an 8-element array entry. The array entry omits
  // server_id and ping_ms, so they come out as "" and null. The "extra" member is ignored, and
  // days_left may be negative.
  const std::string object =
      R"({"trial_used":true,"frozen_until":"2025-02-01","frozen":true,"username":"u1","data_limit":107374182400,)"
      R"("used_traffic_gb":1.25,"extra":{"a":1},"servers":[)"
      R"({"tag":"nl","name":"Нидерланды","flag":"🇳🇱","city":"Amsterdam","protocol":"vless","host":"nl.example",)"
      R"("port":443,"link":"vless://id@nl.example:443?x=1","server_id":"nl-1","ping_ms":23},)"
      R"(["Germany","🇩🇪","Berlin","vless","de","de.example",8443,"vless://id@de.example:8443"]],)"
      R"("vless_link":"vless://main","subscription_url":"https://sub/x","days_left":-2,"expire_at":"2025-01-01T00:00:00Z",)"
      R"("status":"active","has_subscription":true})";
  // These are the same values given positionally, with the two server forms swapped.
  const std::string array =
      R"([true,"active","2025-01-01T00:00:00Z",-2,"https://sub/x","vless://main",[)"
      R"(["Нидерланды","🇳🇱","Amsterdam","vless","nl","nl.example",443,"vless://id@nl.example:443?x=1","nl-1",23],)"
      R"({"name":"Germany","flag":"🇩🇪","city":"Berlin","protocol":"vless","tag":"de","host":"de.example","port":8443,)"
      R"("link":"vless://id@de.example:8443"}],1.25,107374182400,"u1",true,"2025-02-01",true])";
  // data_limit 107374182400 is larger than 32 bits can hold and is written back unchanged.
  const std::string written =
      R"({"has_subscription":true,"status":"active","expire_at":"2025-01-01T00:00:00Z","days_left":-2,)"
      R"("subscription_url":"https://sub/x","vless_link":"vless://main","servers":[)"
      R"({"name":"Нидерланды","flag":"🇳🇱","city":"Amsterdam","protocol":"vless","tag":"nl","host":"nl.example",)"
      R"("port":443,"link":"vless://id@nl.example:443?x=1","server_id":"nl-1","ping_ms":23},)"
      R"({"name":"Germany","flag":"🇩🇪","city":"Berlin","protocol":"vless","tag":"de","host":"de.example",)"
      R"("port":8443,"link":"vless://id@de.example:8443","server_id":"","ping_ms":null}],)"
      R"("used_traffic_gb":1.25,"data_limit":107374182400,"username":"u1","frozen":true,)"
      R"("frozen_until":"2025-02-01","trial_used":true})";
  EXPECT_EQ(test::subscription(object), written);
  EXPECT_EQ(test::subscription(array), written);
}

TEST(SubscriptionInfo, ReadsIntoFields) {
  auto json = read_json(
      R"({"has_subscription":true,"servers":[{"name":"A","flag":"","city":"","protocol":"","tag":"","host":"",)"
      R"("port":1,"link":"vless://a","server_id":"a"}],"used_traffic_gb":12})");
  // The test stops here if the text is not valid JSON, before *json is dereferenced.
  ASSERT_TRUE(json);
  auto info = subscription_info_from_json(std::move(*json));
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE(info->has_subscription);
  ASSERT_EQ(info->servers.size(), 1u);
  EXPECT_EQ(info->servers[0].link, "vless://a");
  EXPECT_EQ(info->servers[0].server_id, "a");
  EXPECT_EQ(info->servers[0].ping_ms, std::nullopt);
  // The integer 12 in the input is read into the floating-point used_traffic_gb.
  EXPECT_EQ(info->used_traffic_gb, 12.0);
  EXPECT_EQ(info->days_left, std::nullopt);
}

// What get_subscription sends: the links emptied, everything else as read.
TEST(SubscriptionInfo, WritesEmptiedLinksAsEmptyStrings) {
  SubscriptionInfo info;
  info.has_subscription = true;
  // ping_ms set to 0 is written as 0 rather than null, so a present zero stays distinct from an
  // absent value.
  info.servers.push_back({.name = "A", .flag = "f", .city = "c", .protocol = "p", .tag = "t", .host = "h",
                          .port = 65535, .link = "", .server_id = "a", .ping_ms = 0u});
  info.used_traffic_gb = 0.5;
  EXPECT_EQ(serialize_subscription_info(info),
            R"({"has_subscription":true,"status":"","expire_at":null,"days_left":null,"subscription_url":"",)"
            R"("vless_link":"","servers":[{"name":"A","flag":"f","city":"c","protocol":"p","tag":"t","host":"h",)"
            R"("port":65535,"link":"","server_id":"a","ping_ms":0}],"used_traffic_gb":0.5,"data_limit":0,)"
            R"("username":null,"frozen":false,"frozen_until":null,"trial_used":false})");
  std::string servers;
  // serialize_servers_field appends to the string it is given; an empty list yields "[]".
  serialize_servers_field(servers, {});
  EXPECT_EQ(servers, "[]");
}

// Each object case omits exactly one required field. The array cases show that link is not checked
// for link syntax, and that the last two fields may be left off.
TEST(ServerInfo, RequiredFieldsInOrder) {
  struct Case {
    const char* text;
    const char* outcome;
  } cases[] = {
      {"{}", "missing field `name`"},
      {R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","link":"l"})", "missing field `port`"},
      {R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","port":1})", "missing field `link`"},
      {R"(["n","f","c","p","t","h",1,"not a link"])",
       R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","port":1,"link":"not a link","server_id":"","ping_ms":null})"},
      {R"(["n","f","c","p","t","h",1,"l","id"])",
       R"({"name":"n","flag":"f","city":"c","protocol":"p","tag":"t","host":"h","port":1,"link":"l","server_id":"id","ping_ms":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::server(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace qv
