/*
 * Builds the engine's configuration as one JSON document from a parsed share link. proxy_outbound
 * turns the link into the VLESS outbound with its TLS, uTLS and REALITY settings.
 * build_engine_config places that outbound first, beside a direct and a DNS outbound, and adds a
 * TUN inbound, DNS servers and route rules. The one-argument overload takes the remote DNS address
 * from the build settings. No link field is checked here, so an empty public key or short id goes
 * in as an empty string.
 */
#include "vpn/singbox_config.hpp"

#include "build_settings.hpp"

namespace qv {
namespace {

Json proxy_outbound(const VlessLink& link) {
  Json tls = {
      {"enabled", true},
      {"server_name", link.sni},
      {"utls", {{"enabled", true}, {"fingerprint", link.fp}}},
      {"reality", {{"enabled", true}, {"public_key", link.pbk}, {"short_id", link.sid}}},
  };
  Json out = {
      {"type", "vless"},
      {"tag", "proxy"},
      {"server", link.host},
      {"server_port", link.port},
      {"uuid", link.uuid},
      {"packet_encoding", "xudp"},
      {"tls", std::move(tls)},
  };
  // A link without flow leaves the key out rather than writing an empty string.
  if (!link.flow.empty()) out["flow"] = link.flow;
  // Only this exact spelling selects gRPC; anything else stays plain TCP.
  if (link.network == "grpc") out["transport"] = {{"type", "grpc"}, {"service_name", link.service_name}};
  return out;
}

}  // namespace

Json build_engine_config(const VlessLink& link) { return build_engine_config(link, settings::kRemoteDnsAddress); }

Json build_engine_config(const VlessLink& link, std::string_view remote_dns_address) {
  // The DNS rule pairs the proxy outbound with the remote server, which is also the final server
  // and is itself reached through proxy. DNS-protocol traffic is routed to dns-out, and everything
  // else ends at proxy.
  return {
      {"log", {{"level", "warn"}, {"timestamp", true}}},
      {"dns",
       {
           {"servers", Json::array({
                           {{"tag", "remote"}, {"address", remote_dns_address}, {"detour", "proxy"}},
                           {{"tag", "local"}, {"address", "local"}, {"detour", "direct"}},
                       })},
           {"rules", Json::array({{{"outbound", "proxy"}, {"server", "remote"}}})},
           {"final", "remote"},
           {"strategy", "prefer_ipv4"},
       }},
      {"inbounds", Json::array({{
                       {"type", "tun"},
                       {"tag", "tun-in"},
                       {"interface_name", "QuorvantaVPN"},
                       {"address", Json::array({"172.19.0.1/30"})},
                       {"mtu", 9000},
                       {"auto_route", true},
                       {"strict_route", true},
                       {"stack", "gvisor"},
                       {"sniff", true},
                   }})},
      {"outbounds", Json::array({
                        proxy_outbound(link),
                        {{"type", "direct"}, {"tag", "direct"}},
                        {{"type", "dns"}, {"tag", "dns-out"}},
                    })},
      {"route",
       {
           {"rules", Json::array({{{"protocol", "dns"}, {"outbound", "dns-out"}}})},
           {"final", "proxy"},
           {"auto_detect_interface", true},
       }},
  };
}

}  // namespace qv
