#pragma once
// The content security policy of a served page: the configured policy with the script
// hashes of the shell's injected scripts and of the page's own inline scripts.
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.hpp"

namespace qv::shell {

// Adds the hash sources to "script-src". Without such a directive one is made from the
// sources of "default-src", so the page's own scripts stay allowed.
std::string extend_csp(std::string_view policy, const std::vector<std::string>& hashes);

// The policy "/index.html" and every other page is served with.
std::string page_csp(std::string_view policy, const AssetRecord& assets, std::string_view key);

}  // namespace qv::shell
