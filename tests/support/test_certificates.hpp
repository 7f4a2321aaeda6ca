#pragma once
// A throwaway CA and a server certificate signed by it, made in memory for tests.
#include <string>
#include <vector>

namespace qv::testing {

struct TestCertificates {
  std::string ca_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
};

// Throws std::runtime_error when OpenSSL fails.
TestCertificates make_test_certificates(const std::vector<std::string>& dns_names,
                                        const std::vector<std::string>& ip_addresses);

}  // namespace qv::testing
