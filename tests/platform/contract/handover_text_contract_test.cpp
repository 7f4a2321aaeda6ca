// The hand-over text that every back end sends and reads.
#include "platform/handover_text.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(HandoverTextContract, TextRoundTripAndReceivingRules) {
  // Folder and arguments are joined with '|' and end in a NUL: 40 visible bytes plus the NUL make
  // 41, and the explicit length keeps the NUL in the expected string.
  EXPECT_EQ(encode_handover_text({"/home/u", {"/opt/qv", "quorvanta://payment/done"}}),
            std::string("/home/u|/opt/qv|quorvanta://payment/done\0", 41));

  struct Case {
    const char* name;
    std::string data;
    std::string cwd;
    std::vector<std::string> args;
  } cases[] = {
      {"plain", std::string("/w|/p|a\0", 8), "/w", {"/p", "a"}},
      {"a bar inside an argument splits it", encode_handover_text({"/w", {"/p", "a|b"}}), "/w", {"/p", "a", "b"}},
      {"empty working folder", encode_handover_text({"", {"/p"}}), "", {"/p"}},
      {"only up to the first zero", std::string("/w|/p\0|ignored", 14), "/w", {"/p"}},
      {"no zero at all", "/w|/p", "/w", {"/p"}},
      {"invalid UTF-8 becomes U+FFFD", std::string("/w\xff|/p\0", 7), "/w\xEF\xBF\xBD", {"/p"}},
      {"nothing at all", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Handover h = decode_handover_text(c.data);
    EXPECT_EQ(h.cwd, c.cwd);
    EXPECT_EQ(h.args, c.args);
  }
}

}  // namespace
}  // namespace qv
