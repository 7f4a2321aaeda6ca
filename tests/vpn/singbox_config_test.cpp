/*
 * Tests that a parsed VLESS link becomes the expected engine configuration. config_text parses a
 * link and pretty-prints the document built with a fixed resolver, and golden reads the stored
 * file to compare against. The golden test checks the text byte for byte and also checks that it
 * reads back as JSON equal to a freshly built document. The other tests show that spx and the name
 * fragment never change the output, that only an exact "grpc" type adds a transport, and that the
 * resolver used when none is given is the build setting.
 */
#include "vpn/singbox_config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "build_settings.hpp"

namespace qv {
namespace {

constexpr const char* kDns = "https://1.1.1.1/dns-query";

// An unparsable link records a failure and yields an empty string, so the comparison that follows
// fails instead of dereferencing an empty result.
std::string config_text(std::string_view link) {
  auto parsed = parse_vless_link(link);
  EXPECT_TRUE(parsed.has_value()) << link;
  return parsed ? write_json_pretty(build_engine_config(*parsed, kDns)) : std::string();
}

// Binary mode keeps line endings as stored, so the byte-for-byte comparison sees exactly the
// file's bytes; a missing file records a failure and gives an empty string.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(QV_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct GoldenCase {
  const char* file;
  const char* link;
};

TEST(EngineConfig, MatchesGoldenFilesByteForByte) {
  const GoldenCase cases[] = {
      {"no_flow.json",
       "vless://11111111-2222-3333-4444-555555555555@vpn.example.net:443?security=reality&pbk=PUBKEY&sid=0123abcd"
       "&type=tcp#Server%20One"},
      {"with_flow.json",
       "vless://uuid-a@203.0.113.7:8443?flow=xtls-rprx-vision&sni=www.example.com&fp=firefox&pbk=K&sid=ff"},
      {"grpc_empty_service_name.json", "vless://uuid-g@grpc.example:443?type=grpc&serviceName=&pbk=K&sid=1"},
      {"quote_and_backslash.json", "vless://u\"i\td\\x@h\"o\\st:443"},
      {"port_0.json", "vless://u@h:0"},
      {"port_65535_grpc_in_capitals.json", "vless://u@h:65535?type=GRPC&serviceName=s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = config_text(c.link);
    EXPECT_EQ(text, golden(c.file));
    // Whatever the link holds, the file stays JSON that reads back to the same document.
    auto reread = read_json(text);
    ASSERT_TRUE(reread.has_value()) << reread.error();
    EXPECT_EQ(*reread, build_engine_config(*parse_vless_link(c.link), kDns));
  }
}

TEST(EngineConfig, SpxAndNameDoNotReachTheFile) {
  const std::string base = "vless://u@h:443?pbk=k&sid=s";
  // The two links differ only in spx and name yet must give identical text; the second check shows
  // a name alone adds nothing.
  EXPECT_EQ(config_text(base + "&spx=%2Fa#One"), config_text(base + "&spx=%2Fb#Two"));
  EXPECT_EQ(config_text(base + "#One"), config_text(base));
}

TEST(EngineConfig, OnlyExactGrpcAddsTransport) {
  // The match is exact and case sensitive: "GRPC" and "Grpc" differ in case, "grpc%20" decodes to
  // "grpc " with a trailing space, and "grpc+" does too because plus decodes to a space.
  for (const char* type : {"tcp", "GRPC", "Grpc", "ws", "grpc%20", "grpc+", ""}) {
    SCOPED_TRACE(type);
    const auto doc = build_engine_config(*parse_vless_link(std::string("vless://u@h:1?type=") + type));
    EXPECT_FALSE(doc["outbounds"][0].contains("transport"));
  }
  const auto doc = build_engine_config(*parse_vless_link("vless://u@h:1?type=grpc&serviceName=svc"));
  // Json equality compares the whole object, so the transport must hold exactly these two keys.
  EXPECT_EQ(doc["outbounds"][0]["transport"], Json({{"service_name", "svc"}, {"type", "grpc"}}));
}

TEST(EngineConfig, ResolverIsTheBuildSetting) {
  const auto doc = build_engine_config(*parse_vless_link("vless://u@h:1"));
  EXPECT_EQ(doc["dns"]["servers"][0]["address"], settings::kRemoteDnsAddress);
}

}  // namespace
}  // namespace qv
