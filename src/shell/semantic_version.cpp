/*
 * Parses version text into a SemanticVersion or an error message. Build metadata is split off at
 * the first '+' and the pre-release at the first '-' of what remains. The rest must be exactly
 * three core numbers. Each failure is reported with the whole input text quoted.
 */
#include "shell/semantic_version.hpp"

#include <charconv>

namespace qv::shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A number of the core: digits only, no leading zero, fits 64 bits.
Expected<std::uint64_t, std::string> core_number(std::string_view s, const char* which) {
  // Covers the empty part, as in "1..2". "0" alone is allowed, but "01" is not.
  if (s.empty() || !all_digits(s)) return unexpected(std::string(which) + " is not a number");
  if (s.size() > 1 && s[0] == '0') return unexpected(std::string(which) + " has a leading zero");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The text is all digits by now, so from_chars can fail only by overflow beyond 2^64-1.
  if (ec != std::errc{} || end != s.data() + s.size()) return unexpected(std::string(which) + " is too large");
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; in a pre-release a numeric one
// has no leading zero.
Expected<std::vector<std::string>, std::string> identifiers(std::string_view s, bool pre_release) {
  const char* which = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  for (;;) {
    const auto dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    // Rejects an empty text after '+' or '-', as well as "rc..1" and a trailing dot such as "rc.".
    if (part.empty()) return unexpected(std::string(which) + " has an empty identifier");
    for (char c : part)
      if (!is_identifier_char(c)) return unexpected(std::string(which) + " has a character outside [0-9A-Za-z-]");
    // "01" is rejected in a pre-release, but "0a" passes since it is not all digits. Build
    // metadata keeps leading zeros.
    if (pre_release && part.size() > 1 && part[0] == '0' && all_digits(part))
      return unexpected(std::string(which) + " has a number with a leading zero");
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

Expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  const auto fail = [&](const std::string& why) {
    return unexpected("invalid version \"" + std::string(text) + "\": " + why);
  };
  std::string_view rest = text;
  SemanticVersion version;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(rest.substr(plus + 1), false);
    if (!build) return fail(build.error());
    version.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  // '+' was cut off first, so a '-' inside build metadata is never taken here. Core numbers hold
  // no '-', so the first one starts the pre-release: "1.0.0-alpha-1" gives ["alpha-1"].
  if (const auto minus = rest.find('-'); minus != std::string_view::npos) {
    auto pre = identifiers(rest.substr(minus + 1), true);
    if (!pre) return fail(pre.error());
    version.pre_release = std::move(*pre);
    rest = rest.substr(0, minus);
  }
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  const char* const names[] = {"major version", "minor version", "patch version"};
  for (int i = 0; i < 3; ++i) {
    const auto dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos) return fail("expected MAJOR.MINOR.PATCH");
    auto number = core_number(rest.substr(0, dot), names[i]);
    if (!number) return fail(number.error());
    *parts[i] = *number;
    // Example: "1.2.3-rc.1+b.7" leaves rest "1.2.3" here. It becomes "2.3", then "3", then ""
    // after patch 3.
    rest.remove_prefix(i < 2 ? dot + 1 : dot);
  }
  return version;
}

}  // namespace qv::shell
