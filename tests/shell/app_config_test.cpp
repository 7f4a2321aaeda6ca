// The application context: its package information and the check of the version text.
#include <gtest/gtest.h>

#include "shell/app_config.hpp"

namespace qv::shell {
namespace {

// The one-argument form is checked field by field; the version is compared as parsed parts, so
// 0.1.0 must come out as major 0, minor 1, patch 0 with no pre-release or build parts.
TEST(AppContext, CarriesThePackageInformation) {
  auto context = app_context(AssetRecord{});
  ASSERT_TRUE(context) << context.error();
  const PackageInfo& package = context->package;
  EXPECT_EQ(package.name, "Quorvanta VPN");
  EXPECT_EQ(package.version, (SemanticVersion{0, 1, 0, {}, {}}));
  EXPECT_EQ(package.authors, std::vector<std::string>{"Quorvanta"});
  EXPECT_EQ(package.description, "Quorvanta VPN — Windows client");
  EXPECT_EQ(package.package_name, "quorvanta-vpn");
}

TEST(AppContext, AnInvalidVersionTextFailsTheBuild) {
  // Each text breaks one rule: too few or too many parts, a leading v, a leading zero, an empty
  // trailing or doubled identifier, a leading zero in a numeric pre-release identifier, a
  // disallowed character, surrounding space, a minus sign, or a major number one past the largest
  // 64-bit unsigned value.
  const char* const invalid[] = {
      "", "0.1", "0.1.0.0", "v0.1.0", "01.1.0", "0.01.0", "0.1.00", "0.1.0-", "0.1.0+", "0.1.0-alpha..1",
      "0.1.0-01", "0.1.0-al_pha", "0.1.0+b!", " 0.1.0", "0.1.0 ", "18446744073709551616.0.0", "0.-1.0",
  };
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    // A fresh configuration for each text, so the version is the only thing that differs from one
    // that builds.
    AppConfig config = app_config();
    config.version = text;
    auto context = app_context(config, AssetRecord{});
    ASSERT_FALSE(context);
    // The error must quote the rejected text exactly, the empty text included, which appears as
    // invalid version "".
    EXPECT_NE(context.error().find("invalid version \"" + std::string(text) + "\""), std::string::npos)
        << context.error();
  }
  // The NUL byte inside the text counts too.
  AppConfig config = app_config();
  // The explicit length of 7 keeps the NUL and the x; built from a C string the text would stop at
  // the NUL and be the valid 0.1.0.
  config.version = std::string("0.1.0\0x", 7);
  EXPECT_FALSE(app_context(config, AssetRecord{}));
}

// Identifiers come back split at the dots, in order; 0a is kept because leading zeros are refused
// only in numeric pre-release identifiers, 001 is kept because build identifiers have no such
// rule, and the largest 64-bit value still parses.
TEST(SemanticVersionText, ValidFormsKeepTheirParts) {
  const struct {
    const char* text;
    SemanticVersion expected;
  } cases[] = {
      {"0.1.0", {0, 1, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0a.x-y", {1, 0, 0, {"0a", "x-y"}, {}}},
      {"1.0.0+001.sha", {1, 0, 0, {}, {"001", "sha"}}},
      {"1.0.0-rc.1+build-5", {1, 0, 0, {"rc", "1"}, {"build-5"}}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_semantic_version(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

}  // namespace
}  // namespace qv::shell
