/*
 * Table tests for parse_vless_link and decode_query_value. link_of builds the record a link
 * without a query is expected to give, and with() copies it and applies a lambda, so each case
 * states only the fields that differ. ParseVlessLink either compares every field of the record or
 * requires the exact error text. The decode tests cover percent and plus decoding, rejection of
 * invalid UTF-8, and returning a view of the input when nothing needs decoding.
 */
#include "vpn/vless_link.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <variant>

namespace qv {
namespace {

// These are the defaults a bare link gets in the cases below: sni copies host, fp is chrome and
// network is tcp. sni is assigned before host is moved from; in the other order it would copy an
// emptied string.
VlessLink link_of(std::string uuid, std::string host, std::uint16_t port) {
  VlessLink l;
  l.uuid = std::move(uuid);
  l.sni = host;
  l.host = std::move(host);
  l.fp = "chrome";
  l.network = "tcp";
  l.port = port;
  return l;
}

template <class F>
VlessLink with(VlessLink l, F change) {
  change(l);
  return l;
}

struct ParseCase {
  const char* what;
  std::string input;
  std::variant<VlessLink, std::string> expected;  // the record, or the error text
};

// Lets gtest print a failing parameter by its description instead of dumping the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

const std::string kNotVless = "not a vless:// link";
const std::string kNoAt = "missing @ in vless link";
const std::string kNoPort = "missing port in vless link";
const std::string kBadPort = "invalid port in vless link";

class ParseVlessLink : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVlessLink, GivesRecordOrErrorText) {
  const auto& c = GetParam();
  const auto got = parse_vless_link(c.input);
  // A string in expected means the parse must fail with exactly that text. Otherwise the fields
  // are compared one at a time, so a mismatch names the field.
  if (const auto* error = std::get_if<std::string>(&c.expected)) {
    ASSERT_FALSE(got.has_value()) << "parsed a link that should fail";
    EXPECT_EQ(got.error(), *error);
  } else {
    ASSERT_TRUE(got.has_value()) << got.error();
    const auto& want = std::get<VlessLink>(c.expected);
    EXPECT_EQ(got->uuid, want.uuid);
    EXPECT_EQ(got->host, want.host);
    EXPECT_EQ(got->port, want.port);
    EXPECT_EQ(got->flow, want.flow);
    EXPECT_EQ(got->sni, want.sni);
    EXPECT_EQ(got->fp, want.fp);
    EXPECT_EQ(got->pbk, want.pbk);
    EXPECT_EQ(got->sid, want.sid);
    EXPECT_EQ(got->spx, want.spx);
    EXPECT_EQ(got->service_name, want.service_name);
    EXPECT_EQ(got->network, want.network);
    EXPECT_EQ(got->name, want.name);
  }
}

// Port cases: the digits after the last colon before any ? or # form the port, in the range 0 to
// 65535, with leading zeros and one plus sign allowed. "+443" and "00443" give 443, while "++443",
// "-1", " 443" and "65536" fail.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseVlessLink,
    ::testing::Values(
        ParseCase{"every field",
                  "vless://id-1@h.example:443?flow=xtls-rprx-vision&sni=s.example&fp=firefox&pbk=PK&sid=ab12"
                  "&spx=%2Fpath&serviceName=svc&type=grpc&security=reality#My%20Server",
                  with(link_of("id-1", "h.example", 443),
                       [](VlessLink& l) {
                         // Query keys map to fields as serviceName to service_name and type to
                         // network. Values are percent-decoded, so %2F becomes "/", and the
                         // fragment is decoded too, so %20 gives "My Server".
                         l.flow = "xtls-rprx-vision";
                         l.sni = "s.example";
                         l.fp = "firefox";
                         l.pbk = "PK";
                         l.sid = "ab12";
                         l.spx = "/path";
                         l.service_name = "svc";
                         l.network = "grpc";
                         l.name = "My Server";
                       })},
        // Trimming covers every White_Space character, multi-byte ones included.
        ParseCase{"ascii white space around", " \t\r\n\v\fvless://u@h:1 \n\r\t", link_of("u", "h", 1)},
        ParseCase{"unicode white space around",
                  "\xC2\xA0\xE2\x80\xA8\xE1\x9A\x80\xC2\x85vless://u@h:1\xE3\x80\x80\xE2\x81\x9F\xE2\x80\x8A\xE2\x80\xAF",
                  link_of("u", "h", 1)},
        ParseCase{"zero width space is not white space", "\xE2\x80\x8Bvless://u@h:1", kNotVless},
        ParseCase{"prefix in capitals", "VLESS://u@h:1", kNotVless},
        ParseCase{"other scheme", "vmess://u@h:1", kNotVless},
        ParseCase{"empty", "", kNotVless},
        ParseCase{"bare prefix", "vless://", kNoAt},
        ParseCase{"no at", "vless://h:443", kNoAt},
        ParseCase{"at only after the hash", "vless://h:443#u@h:1", kNoAt},
        ParseCase{"no colon", "vless://u@host", kNoPort},
        ParseCase{"colon only in the query", "vless://u@host?x=1:2", kNoPort},
        ParseCase{"colon only in the name", "vless://u@host#a:1", kNoPort},
        ParseCase{"empty port", "vless://u@h:", kBadPort},
        ParseCase{"lone plus", "vless://u@h:+", kBadPort},
        ParseCase{"lone minus", "vless://u@h:-", kBadPort},
        ParseCase{"negative", "vless://u@h:-1", kBadPort},
        ParseCase{"two plus signs", "vless://u@h:++443", kBadPort},
        ParseCase{"65536", "vless://u@h:65536", kBadPort},
        ParseCase{"far too large", "vless://u@h:99999999999999999999", kBadPort},
        ParseCase{"letter in port", "vless://u@h:44a", kBadPort},
        ParseCase{"space in port", "vless://u@h: 443", kBadPort},
        ParseCase{"port 0", "vless://u@h:0", link_of("u", "h", 0)},
        ParseCase{"port 65535", "vless://u@h:65535", link_of("u", "h", 65535)},
        ParseCase{"leading zeros", "vless://u@h:00443", link_of("u", "h", 443)},
        ParseCase{"many leading zeros", "vless://u@h:0000000000000000000065535", link_of("u", "h", 65535)},
        ParseCase{"plus sign", "vless://u@h:+443", link_of("u", "h", 443)},
        ParseCase{"ipv6 literal keeps brackets", "vless://u@[2001:db8::1]:8443?pbk=k",
                  with(link_of("u", "[2001:db8::1]", 8443), [](VlessLink& l) { l.pbk = "k"; })},
        ParseCase{"last colon separates the port", "vless://u@h:443:8443", link_of("u", "h:443", 8443)},
        ParseCase{"empty uuid and host", "vless://@:7", link_of("", "", 7)},
        ParseCase{"empty sni fp and type take defaults", "vless://u@h:1?sni=&fp=&type=&flow=&pbk=", link_of("u", "h", 1)},
        ParseCase{"key without equals is an empty value", "vless://u@h:1?sni&fp", link_of("u", "h", 1)},
        ParseCase{"later value wins", "vless://u@h:1?fp=a&sni=x&fp=b&sni=",
                  with(link_of("u", "h", 1), [](VlessLink& l) { l.fp = "b"; })},
        ParseCase{"empty pieces skipped", "vless://u@h:1?&&pbk=k&&sid=s&",
                  with(link_of("u", "h", 1), [](VlessLink& l) {
                    // From "?&&pbk=k&&sid=s&", the empty pieces between ampersands are skipped and
                    // only pbk and sid are set.
                    l.pbk = "k";
                    l.sid = "s";
                  })},
        ParseCase{"first equals splits", "vless://u@h:1?pbk=a=b", with(link_of("u", "h", 1), [](VlessLink& l) { l.pbk = "a=b"; })},
        ParseCase{"plus and %20 are spaces", "vless://u@h:1?spx=a+b%20c", with(link_of("u", "h", 1), [](VlessLink& l) { l.spx = "a b c"; })},
        ParseCase{"encoded key", "vless://u@h:1?%73ni=x", with(link_of("u", "h", 1), [](VlessLink& l) { l.sni = "x"; })},
        ParseCase{"keys keep case", "vless://u@h:1?SNI=x&servicename=y&serviceName=z&Type=grpc",
                  with(link_of("u", "h", 1), [](VlessLink& l) { l.service_name = "z"; })},
        ParseCase{"type value keeps case", "vless://u@h:1?type=GRPC", with(link_of("u", "h", 1), [](VlessLink& l) { l.network = "GRPC"; })},
        ParseCase{"undecodable sni gives host", "vless://u@h:1?sni=%C3", link_of("u", "h", 1)},
        ParseCase{"undecodable fp and type give defaults", "vless://u@h:1?fp=%FF&type=%80", link_of("u", "h", 1)},
        ParseCase{"undecodable key ignored", "vless://u@h:1?%FF=1&pbk=k", with(link_of("u", "h", 1), [](VlessLink& l) { l.pbk = "k"; })},
        ParseCase{"undecodable name is empty", "vless://u@h:1#%FF%FE", link_of("u", "h", 1)},
        ParseCase{"hash ends the query", "vless://u@h:1?pbk=a#b&sid=c?d=e@f:2",
                  with(link_of("u", "h", 1), [](VlessLink& l) {
                    // The first # ends the query, so pbk is just "a". Everything after the #,
                    // including &, ?, @ and :, becomes the name, and the uuid, host and port come
                    // only from the part before it.
                    l.pbk = "a";
                    l.name = "b&sid=c?d=e@f:2";
                  })},
        ParseCase{"question mark before at stays in uuid", "vless://u?x=1@h:1", link_of("u?x=1", "h", 1)},
        ParseCase{"second at stays in host", "vless://a@b@h:1", link_of("a", "b@h", 1)},
        ParseCase{"uuid and host not decoded", "vless://a%20b@h%41:1", link_of("a%20b", "h%41", 1)},
        ParseCase{"name with literal percent and utf-8", "vless://u@h:1#100%+%D0%9C%D0%A1%D0%9A",
                  with(link_of("u", "h", 1), [](VlessLink& l) { l.name = "100% \xD0\x9C\xD0\xA1\xD0\x9A"; })},
        ParseCase{"empty name after hash", "vless://u@h:1#", link_of("u", "h", 1)}),
    [](const auto& info) {
      // Makes a valid test name by replacing every character that is not a letter or digit; "port
      // 65535" becomes "port_65535".
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

struct DecodeCase {
  std::string input;
  std::optional<std::string> expected;  // nullopt: not valid UTF-8
};

// Escapes need two hex digits in either case, and a short or bad escape stays literal. "%4+1"
// keeps "%4" and turns + into a space, and "%%41" keeps the first % and decodes %41 to A. A result
// that is not valid UTF-8 gives nullopt, whether from a lone lead byte, a surrogate or an overlong
// form, while %00 decodes to a NUL byte.
TEST(DecodeQueryValue, Table) {
  const DecodeCase cases[] = {
      {"", ""},
      {"plain-text_~.", "plain-text_~."},
      {"a+b", "a b"},
      {"%20", " "},
      {"%", "%"},
      {"abc%", "abc%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"%zz+", "%zz "},
      {"%4+1", "%4 1"},
      {"%%41", "%A"},
      {"%2b%2B", "++"},
      {"%d0%bf%D1%80", "\xD0\xBF\xD1\x80"},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%D0", std::nullopt},
      {"%C3%28", std::nullopt},
      {"%E2%82", std::nullopt},
      {"%ED%A0%80", std::nullopt},  // a UTF-16 surrogate
      {"%C0%AF", std::nullopt},     // an overlong form
      {"%00", std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto got = decode_query_value(c.input);
    // Presence is compared first, so *c.expected is read only when both sides hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->view(), *c.expected);
    }
  }
}

// With nothing to decode, the result views the caller's own string rather than a copy, shown by
// the same data pointer and size.
TEST(DecodeQueryValue, TextWithoutEscapesIsTheInputItself) {
  const std::string input = "no-escapes-here";
  const auto got = decode_query_value(input);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->borrowed());
  EXPECT_EQ(got->view().data(), input.data());
  EXPECT_EQ(got->view().size(), input.size());

  // A plus sign needs changing, so the result owns its text instead of borrowing it.
  const auto decoded = decode_query_value("a+b");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->borrowed());
}

}  // namespace
}  // namespace qv
