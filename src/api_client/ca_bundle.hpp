#pragma once
// The public root certificates compiled into the program (PEM).
#include <string_view>

namespace qv {

std::string_view embedded_ca_bundle();

}  // namespace qv
