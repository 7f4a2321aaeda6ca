// The driver's command line, in-process.
#include <gtest/gtest.h>

#include "harness/options.hpp"

namespace qv::harness {
namespace {

// A complete, valid command line in which each of the four required options has a value. Tests
// extend it with `with`, so only the added arguments separate a case from a success.
const std::vector<std::string> kComplete{"qv-harness", "--api-base-url", "https://127.0.0.1:1", "--ca-file", "ca.pem",
                                         "--data-dir", "data",           "--resource-dir", "res"};

// Takes both vectors by value and returns args with more appended; e.g. kComplete (9 entries) with
// {"--help"} gives 10 entries.
std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// In the last case, -h comes after an option's value and before an unknown option, and no required
// option is given. Help is still expected to succeed, so it must win before the unknown option is
// refused and before any required option is checked.
TEST(DriverOptions, HelpWinsWhereverAnOptionCanStand) {
  for (const auto& args : {std::vector<std::string>{"qv-harness", "--help"}, {"qv-harness", "-h"},
                           with(kComplete, {"--help"}), {"qv-harness", "--data-dir", "d", "-h", "--frobnicate"}}) {
    auto options = parse_options(args);
    ASSERT_TRUE(options) << options.error();
    EXPECT_TRUE(options->help);
  }
}

TEST(DriverOptions, RefusalsNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each case expects one exact message. A flag matches only exactly, so "--help=1" and bare
  // "help" are unknown. An option given as the last argument lacks its value. With nothing given,
  // --api-base-url is the one reported.
  const Case cases[] = {
      {{"qv-harness", "--frobnicate"}, "unknown option --frobnicate"},
      {{"qv-harness", "--frobnicate", "x"}, "unknown option --frobnicate"},
      {{"qv-harness", "help"}, "unknown option help"},
      {{"qv-harness", "--help=1"}, "unknown option --help=1"},
      {with(kComplete, {"--engine-fallback-dir"}), "missing value after --engine-fallback-dir"},
      {{"qv-harness", "--data-dir"}, "missing value after --data-dir"},
      {{"qv-harness"}, "missing --api-base-url"},
      {{"qv-harness", "--api-base-url", "u", "--data-dir", "d", "--resource-dir", "r"}, "missing --ca-file"},
      {{"qv-harness", "--api-base-url", "u", "--ca-file", "c", "--resource-dir", "r"}, "missing --data-dir"},
      {{"qv-harness", "--api-base-url", "u", "--ca-file", "c", "--data-dir", "d"}, "missing --resource-dir"},
  };
  for (const auto& c : cases) {
    auto options = parse_options(c.args);
    ASSERT_FALSE(options) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options.error(), c.error) << ::testing::PrintToString(c.args);
  }
}

TEST(DriverOptions, ReadsEveryOptionAndItsValue) {
  // The "--help" here directly follows --engine-fallback-dir, so it is taken as that option's
  // value rather than as a flag. Help therefore stays false, and the path is literally "--help".
  auto options = parse_options(with(kComplete, {"--engine-fallback-dir", "--help"}));
  ASSERT_TRUE(options) << options.error();
  EXPECT_FALSE(options->help);
  EXPECT_EQ(options->api_base_url, "https://127.0.0.1:1");
  EXPECT_EQ(options->ca_file, "ca.pem");
  EXPECT_EQ(options->data_dir, "data");
  EXPECT_EQ(options->resource_dir, "res");
  EXPECT_EQ(options->engine_fallback_dir, std::filesystem::path("--help"));
}

}  // namespace
}  // namespace qv::harness
