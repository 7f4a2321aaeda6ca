// connect_vpn, disconnect_vpn and vpn_status with the stand-in engine.
#include <gtest/gtest.h>

#include "commands/vpn.hpp"
#include "platform/files.hpp"
#include "core_test.hpp"

namespace qv::testing {
namespace {

// The exact answer of an idle status and of any disconnect. Tests compare whole answers with this
// text, so field order and the null fields must match as well.
const char* const kDisconnected =
    R"({"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null})";

// Each serve call re-registers the subscription route, so the most recent one decides what the
// next connect_vpn reads.
class VpnCommands : public CoreTest {
 protected:
  void serve(const Json& subscription) {
    service.on("GET", "/api/user/subscription", FakeResponse::json(200, write_json(subscription)));
  }
  // subscription_with defaults to an active, unfrozen subscription, so a connect gets as far as
  // picking a server.
  void serve_servers(Json servers) { serve(subscription_with(std::move(servers))); }
  // The server the engine was started for, by its configuration file.
  std::string configured_host() {
    // If connect never wrote the file, this gives a marker that equals neither "first" nor
    // "second", so every host comparison fails.
    auto text = read_file(config_file());
    if (!text) return "<no file>";
    // The JSON is parsed and written again before the search. Only the second servers in these
    // tests put a 203.0.113. host in their links, so finding that prefix means the engine was
    // configured for them; anything else counts as the first.
    return write_json(*read_json(*text)).find("203.0.113.") != std::string::npos ? "second" : "first";
  }
};

TEST_F(VpnCommands, ConnectStartsTheEngineForTheChosenServer) {
  // The two servers differ only in the host inside their links, which is all configured_host can
  // tell apart.
  serve_servers(Json::array({server("a", "Alpha", good_link()), server("b", "Beta", good_link("203.0.113.9"))}));
  Answer answer = call("connect_vpn", Json{{"serverId", "b"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  Json status = answer.value();
  EXPECT_EQ(status.at("state"), "connected");
  EXPECT_EQ(status.at("server_id"), "b");
  EXPECT_EQ(status.at("server_name"), "Beta");
  // connected_since depends on the clock, so only its kind is checked.
  EXPECT_TRUE(status.at("connected_since").is_string());
  EXPECT_TRUE(status.at("error").is_null());
  EXPECT_EQ(configured_host(), "second");

  // The engine was called as the client calls it, with the file it wrote.
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));
  // Each event is a log line split at tabs, and field 0 names the event. Fields 2 to 4 of the
  // first start are expected to be run, -c and the configuration path.
  auto start = engine_events().at(0);
  EXPECT_EQ(start.at(2), "run");
  EXPECT_EQ(start.at(3), "-c");
  EXPECT_EQ(std::filesystem::path(start.at(4)), config_file());

  // The status must repeat the connect answer byte for byte.
  EXPECT_EQ(call("vpn_status").json, answer.json);
}

TEST_F(VpnCommands, ConnectFallsBackToTheFirstServer) {
  struct {
    const char* name;
    Json args;
    Json servers;
    const char* expected_id;
  } cases[] = {
      {"absent", Json::object(), Json::array({server("a", "A", good_link()), server("b", "B", good_link())}), "a"},
      {"null", Json{{"serverId", nullptr}}, Json::array({server("a", "A", good_link()), server("b", "B", good_link())}),
       "a"},
      {"unknown", Json{{"serverId", "zz"}}, Json::array({server("a", "A", good_link()), server("b", "B", good_link())}),
       "a"},
      {"duplicate ids", Json{{"serverId", "d"}},
       Json::array({server("a", "A", good_link()), server("d", "First D", good_link()), server("d", "Second D", good_link())}),
       "d"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture and connect again without a disconnect in between. Each case
    // only swaps in its own server list.
    serve_servers(c.servers);
    Json status = call("connect_vpn", c.args).value();
    EXPECT_EQ(status.at("server_id"), c.expected_id);
    // Only the duplicate case needs the name to tell the two matches apart: "First D" shows the
    // earlier entry with id d was taken.
    if (std::string(c.name) == "duplicate ids") {
      EXPECT_EQ(status.at("server_name"), "First D");
    }
  }
}

TEST_F(VpnCommands, RefusalsComeInOrderAndLeaveARunningConnectionAlone) {
  serve_servers(Json::array({server("a", "Alpha", good_link())}));
  // The first answer text is kept so the status can be compared with it after every refusal.
  const std::string connected = call("connect_vpn").json;
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));

  struct {
    Json subscription;
    std::string expected;
  } cases[] = {
      {subscription_with(Json::array(), false, true), R"({"Api":"Нет активной подписки"})"},
      {subscription_with(Json::array(), true, true), R"({"Api":"Подписка заморожена"})"},
      {subscription_with(Json::array(), true, false), R"({"Api":"Нет доступных серверов"})"},
      {Json{{"has_subscription", true}, {"servers", nullptr}}, ""},  // Decode, whatever its text
  };
  for (auto& c : cases) {
    SCOPED_TRACE(write_json(c.subscription));
    // The first case is both without a subscription and frozen, and it expects a different text
    // than the frozen-only case. So a missing subscription is checked before frozen, and frozen
    // before an empty server list.
    serve(c.subscription);
    Answer answer = call("connect_vpn");
    EXPECT_FALSE(answer.ok);
    // An empty expected text marks the null server list, where only the kind of error is checked.
    if (c.expected.empty()) {
      EXPECT_TRUE(answer.value().contains("Decode")) << answer.json;
    } else {
      EXPECT_EQ(answer.json, c.expected);
    }
  }
  // An unauthorized reply answers with the bare string, not an Api object.
  service.on("GET", "/api/user/subscription", FakeResponse::json(401, R"({"detail":"x"})"));
  EXPECT_EQ(call("connect_vpn").json, R"("Unauthorized")");

  // After every refusal the earlier connection is untouched: the same status, one engine by the
  // log, and the configuration still on disk.
  EXPECT_EQ(call("vpn_status").json, connected);
  EXPECT_EQ(running_engines(), 1);
  EXPECT_TRUE(std::filesystem::exists(config_file()));
}

TEST_F(VpnCommands, AFailedSwitchStopsTheOldEngineAndKeepsItsServerBesideTheError) {
  // The second link has no @, so building its configuration fails after the first engine is
  // already up.
  serve_servers(Json::array({server("a", "Alpha", good_link()), server("b", "Beta", "vless://no-at-sign")}));
  Json first = call("connect_vpn", Json{{"serverId", "a"}}).value();
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));

  Answer failed = call("connect_vpn", Json{{"serverId", "b"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, R"({"Api":"missing @ in vless link"})");
  // The old engine is stopped and its file removed even though the new one never starts.
  EXPECT_EQ(running_engines(), 0);
  EXPECT_FALSE(std::filesystem::exists(config_file()));

  Json status = call("vpn_status").value();
  EXPECT_EQ(status.at("state"), "error");
  EXPECT_EQ(status.at("error"), "missing @ in vless link");
  EXPECT_EQ(status.at("server_id"), "a");
  EXPECT_EQ(status.at("server_name"), "Alpha");
  // The error status keeps the previous server and its start time beside the error text.
  EXPECT_EQ(status.at("connected_since"), first.at("connected_since"));
}

TEST_F(VpnCommands, StatusNoticesAnEngineThatEndedByItself) {
  serve_servers(Json::array({server("a", "Alpha", good_link())}));
  Json connected = call("connect_vpn").value();
  // kill_engine ends the child from outside, as a crash would. Noticing the exit may take several
  // polls, hence eventually.
  kill_engine();

  Json status;
  ASSERT_TRUE(eventually([&] {
    status = call("vpn_status").value();
    return status.at("state") == "error";
  }));
  EXPECT_EQ(status.at("error"), commands::kEngineExitedText);
  EXPECT_EQ(status.at("server_id"), "a");
  EXPECT_EQ(status.at("connected_since"), connected.at("connected_since"));
  // Noticing the exit also removes the configuration file.
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  // Later polls give the same status.
  EXPECT_EQ(call("vpn_status").value(), status);
}

TEST_F(VpnCommands, DisconnectAlwaysAnswersDisconnected) {
  // With nothing ever connected, disconnect still gives the full disconnected answer.
  EXPECT_EQ(call("disconnect_vpn").json, kDisconnected);
  serve_servers(Json::array({server("a", "Alpha", good_link())}));
  ASSERT_TRUE(call("connect_vpn").ok);
  ASSERT_TRUE(eventually([&] { return running_engines() == 1; }));
  EXPECT_EQ(call("disconnect_vpn").json, kDisconnected);
  EXPECT_EQ(running_engines(), 0);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  EXPECT_EQ(call("vpn_status").json, kDisconnected);
}

}  // namespace
}  // namespace qv::testing
