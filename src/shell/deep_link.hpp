#pragma once
// The deep-link facility: a start with exactly one argument that is a URL of one of the
// configured schemes makes that URL the current link.
#include <optional>
#include <string>
#include <vector>

namespace qv::shell {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// `args` is the whole command line, the program's path first.
std::optional<std::vector<std::string>> deep_link_from_args(const std::vector<std::string>& args,
                                                            const std::vector<std::string>& schemes);

}  // namespace qv::shell
