// The driver's HTTPS client checks the service's certificate: the same OpenSSL checks, with
// OpenSSL's texts, for both drivers (driver_under_test.hpp).
#include <gtest/gtest.h>

#include <fstream>

#include "core_test.hpp"
#include "driver_under_test.hpp"
#include "spawned_process.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

// Each case starts a fresh driver process, so nothing from one certificate case carries over into
// the next.
class HarnessCertificates : public DriverTest {
 protected:
  // The answer to one get_plans call of a driver that trusts `ca_pem`.
  std::string plans_answer(const std::string& base_url, const std::string& ca_pem) {
    const auto ca_file = root.path() / "ca.pem";
    // Truncated, so each case's authority replaces the one the previous case wrote.
    std::ofstream(ca_file, std::ios::trunc) << ca_pem;
    std::filesystem::create_directories(root.path() / "resources");
    // Paths go through driver.path, so the Windows driver receives them on drive Z:.
    SpawnedProcess harness(driver.argv({"--api-base-url", base_url, "--ca-file", driver.path(ca_file), "--data-dir",
                                        driver.path(root.path() / "data"), "--resource-dir",
                                        driver.path(root.path() / "resources")}),
                           driver.environment());
    harness.write_line(R"({"id":1,"cmd":"get_plans"})");
    auto answer = harness.read_line(60s);
    // Closing input lets the driver end; exit code 0 is expected even when the call itself was
    // refused.
    harness.close_input();
    EXPECT_EQ(harness.wait(60s), 0);
    // A missing answer becomes a marker text, so the case's comparison fails and shows it.
    return answer ? *answer : "<no answer>";
  }

  TempDir root;
};

std::string port_of(const FakeAccountService& service) { return std::to_string(service.port()); }

TEST_P(HarnessCertificates, TrustsOnlyACertificateForTheServiceFromTheGivenAuthority) {
  FakeAccountService service;  // for "localhost" and 127.0.0.1
  FakeAccountService other_names(FakeServiceOptions{{"other.example"}, {"127.0.0.2"}});
  // Has its own authority; the "another authority" case hands the driver the first service's
  // authority instead.
  FakeAccountService other_authority;
  for (auto* s : {&service, &other_names, &other_authority}) s->on("GET", "/api/payment/plans", FakeResponse::json(200, "[]"));
  // The prefix shared by every refused case; each case appends the verification text and closes
  // the object.
  const std::string refused = R"({"id":1,"err":{"Network":"TLS handshake failed: )";
  struct Case {
    const char* what;
    std::string base_url;
    std::string ca_pem;
    std::string answer;
  } cases[] = {
      {"address", service.base_url(), service.ca_pem(), R"({"id":1,"ok":[]})"},
      {"name", "https://localhost:" + port_of(service), service.ca_pem(), R"({"id":1,"ok":[]})"},
      {"another address", other_names.base_url(), other_names.ca_pem(), refused + R"(IP address mismatch"}})"},
      {"another name", "https://localhost:" + port_of(other_names), other_names.ca_pem(), refused + R"(hostname mismatch"}})"},
      {"another authority", other_authority.base_url(), service.ca_pem(),
       refused + R"(unable to get local issuer certificate"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plans_answer(c.base_url, c.ca_pem), c.answer);
  }
  // The name went out as the server name (SNI); an address does not.
  const auto seen = service.requests();
  // Only the two accepted cases reach the service: the first came in by address with no server
  // name sent, the second by "localhost".
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].sni, "");
  EXPECT_EQ(seen[1].sni, "localhost");
  EXPECT_EQ(seen[1].alpn_offered, "http/1.1");
  // A handshake that failed verification leaves no request at the other services.
  EXPECT_TRUE(other_names.requests().empty());
  EXPECT_TRUE(other_authority.requests().empty());
}

QV_FOR_BOTH_DRIVERS(HarnessCertificates);

}  // namespace
}  // namespace qv::testing
