/*
 * Configures the shared TLS context once: a TLS 1.2 floor, the single ALPN protocol, peer
 * verification and the root store. For each connection, expect_certificate_for must run before the
 * handshake to set what the certificate must name, and handshake_failure_text turns a failed
 * handshake into the caller's message.
 */
#include "api_client/http_tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "api_client/ca_bundle.hpp"

namespace qv {

Expected<void, std::string> set_up_trust(boost::asio::ssl::context& tls, std::optional<std::string_view> pem) {
  SSL_CTX* ctx = tls.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  static constexpr unsigned char kAlpn[] = "\x08http/1.1";
  // This call returns 0 on success, unlike most OpenSSL calls; the length leaves out the string
  // literal's closing NUL.
  if (SSL_CTX_set_alpn_protos(ctx, kAlpn, sizeof kAlpn - 1) != 0)
    return unexpected(std::string("cannot set up TLS: ALPN"));
  tls.set_verify_mode(boost::asio::ssl::verify_peer);

  const std::string_view roots = pem ? *pem : embedded_ca_bundle();
  BIO* bio = BIO_new_mem_buf(roots.data(), static_cast<int>(roots.size()));
  if (!bio) return unexpected(std::string("cannot set up TLS: out of memory"));
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  int added = 0;
  if (infos) {
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
      X509_INFO* info = sk_X509_INFO_value(infos, i);
      // Entries without a certificate are skipped, and a certificate the store refuses is not
      // counted.
      if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
  }
  // Parsing and adding can leave errors in OpenSSL's per-thread queue; clearing them keeps them
  // out of later calls' error reports.
  ERR_clear_error();
  if (added == 0) return unexpected(std::string("no usable root certificate in the trust anchors"));
  return {};
}

void expect_certificate_for(SSL* ssl, const HttpTarget& t) {
  if (t.host_is_ip) {
    // No SNI for addresses; the certificate must name the address itself.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), t.host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, t.host.c_str());
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl, t.host.c_str());
  }
}

std::string handshake_failure_text(SSL* ssl, const boost::system::error_code& ec) {
  const long verify = SSL_get_verify_result(ssl);
  return "TLS handshake failed: " + (verify != X509_V_OK ? std::string(X509_verify_cert_error_string(verify)) : ec.message());
}

}  // namespace qv
