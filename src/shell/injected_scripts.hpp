#pragma once
// The scripts the shell places at the start of every page (generated at build time).
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

std::string_view bridge_script();       // __QUORVANTA_INTERNALS__ and the event internals
std::string_view link_opener_script();  // opens qualifying link clicks outside the page
// Hash sources ("'sha256-…'") of the two scripts above, in that order.
const std::vector<std::string>& injected_script_hashes();

}  // namespace qv::shell
