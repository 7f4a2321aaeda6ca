#pragma once
// Whom the client trusts: the root certificates that the service's certificate must chain
// to, and the name or address that each connection's certificate must carry.
#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "api_client/http_target.hpp"
#include "util/expected.hpp"

namespace qv {

// TLS 1.2 or later, "http/1.1" as the only protocol offered, peer verification against
// the PEM root certificates given (nullopt: the bundle compiled into the program).
Expected<void, std::string> set_up_trust(boost::asio::ssl::context& tls, std::optional<std::string_view> pem);

// Before the handshake: the server name to send (none for an address) and the name or
// address the certificate must be issued for.
void expect_certificate_for(SSL* ssl, const HttpTarget& target);

// "TLS handshake failed: <reason>", the certificate check's reason when it failed.
std::string handshake_failure_text(SSL* ssl, const boost::system::error_code& ec);

}  // namespace qv
