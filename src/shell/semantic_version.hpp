#pragma once
// Version texts of the form MAJOR.MINOR.PATCH[-PRE-RELEASE][+BUILD], by the Semantic
// Versioning 2.0.0 rules.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/expected.hpp"

namespace qv::shell {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// The error names what is wrong with the text.
Expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace qv::shell
