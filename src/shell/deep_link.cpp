/*
 * Finds a deep link when the command line is exactly the program path plus one argument. That
 * argument must parse as a URI whose scheme matches a configured scheme, ignoring ASCII case.
 */
#include "shell/deep_link.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace qv::shell {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Only ASCII letters fold; every other byte is compared as it is.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

std::optional<std::vector<std::string>> deep_link_from_args(const std::vector<std::string>& args,
                                                            const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  auto url = boost::urls::parse_uri(args[1]);
  if (!url) return std::nullopt;
  const auto scheme = url->scheme();
  if (std::none_of(schemes.begin(), schemes.end(), [&](const std::string& s) { return same_ignoring_case(s, scheme); }))
    return std::nullopt;
  // The link is the argument text unchanged, not the parsed form.
  return std::vector<std::string>{args[1]};
}

}  // namespace qv::shell
