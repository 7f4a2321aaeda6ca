// Which addresses the link opener hands to the desktop: web, mail and telephone addresses
// only, since an address may come from the network.
#include "platform/url_opener.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UrlOpenerContract, OnlyWebMailAndTelephoneAddressesAreHandedOn) {
  const struct {
    const char* url;
    bool handed_on;
  } cases[] = {
      {"https://pay.example/confirm?id=1&x=%20", true},
      {"http://pay.example/", true},
      {"HTTPS://PAY.EXAMPLE/", true},
      {"mailto:help@quorvanta.example", true},
      {"tel:+15551234", true},
      {"", false},
      {"https:", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"\\\\attacker\\share\\run.exe", false},
      {"calc", false},
      {"javascript:alert(1)", false},
      {"quorvanta://payment/done", false},
      {" https://pay.example/", false},
      {"https://pay.example/\" --flag", false},
      {"https://pay.example/\nsecond", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(!url_opener_refusal(c.url).has_value(), c.handed_on);
  }
}

}  // namespace
}  // namespace qv
