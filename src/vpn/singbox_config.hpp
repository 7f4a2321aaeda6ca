#pragma once
// The proxy engine's configuration document: a TUN inbound with automatic routing and one
// VLESS outbound (TLS, REALITY, uTLS) to the link's server, DNS resolved through it.
#include <string_view>

#include "json/json.hpp"
#include "vpn/vless_link.hpp"

namespace qv {

// The document for `link`; every object's keys are in byte order. Cannot fail.
Json build_engine_config(const VlessLink& link);

// The same with the DNS-over-HTTPS resolver given instead of the build setting.
Json build_engine_config(const VlessLink& link, std::string_view remote_dns_address);

}  // namespace qv
