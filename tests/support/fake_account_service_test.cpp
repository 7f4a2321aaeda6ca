// The stand-in service also serves the demo, where any local process may talk to it: a
// request it cannot take is refused with 400 and the service goes on serving.
#include "fake_account_service.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qv::testing {
namespace {

// Sends raw bytes over TLS (no certificate check) and reads until the service closes.
std::string exchange(std::uint16_t port, const std::string& bytes) {
  // The context, connection and socket are freed at the end whichever step fails; a failed connect
  // or handshake gives an empty answer, which the caller's starts_with check then reports.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && SSL_set_fd(ssl, fd) == 1 &&
      SSL_connect(ssl) == 1) {
    // SSL_write may take only part of the bytes, so the loop goes on from `at` until all are sent
    // or a write fails.
    for (std::size_t at = 0; at < bytes.size();) {
      const int n = SSL_write(ssl, bytes.data() + at, static_cast<int>(bytes.size() - at));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    char chunk[4096];
    // Reading stops only when SSL_read returns 0 or less, so each exchange needs the service to
    // close the connection after answering.
    for (int n; (n = SSL_read(ssl, chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
  }
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(ctx);
  return answer;
}

TEST(FakeAccountService, RefusesRequestsItCannotTakeAndServesOn) {
  FakeAccountService service;
  FakeResponse ok_answer = FakeResponse::json(200, "{}");
  // With close set, the service sends "connection: close" and closes after answering, so
  // exchange() returns instead of waiting on a kept-alive connection.
  ok_answer.close = true;
  service.on("GET", "/ok", ok_answer);
  const std::string ok = "GET /ok HTTP/1.1\r\nhost: x\r\nconnection: close\r\n\r\n";
  // Each case breaks a request differently: a content-length that is not a number, overflows 64
  // bits or is negative, a body of 1 GiB announced with none sent, and a 2 MiB header with no
  // blank line to end the head.
  const struct {
    const char* name;
    std::string request;
  } cases[] = {
      {"length not a number", "POST /x HTTP/1.1\r\ncontent-length: abc\r\n\r\n"},
      {"length beyond 64 bits", "POST /x HTTP/1.1\r\ncontent-length: 99999999999999999999\r\n\r\n"},
      {"negative length", "POST /x HTTP/1.1\r\ncontent-length: -1\r\n\r\n"},
      {"body of 1 GiB announced", "POST /x HTTP/1.1\r\ncontent-length: 1073741824\r\n\r\n"},
      {"head without end", "GET /x HTTP/1.1\r\nx-filler: " + std::string(2 * 1024 * 1024, 'a')},
  };
  for (const auto& c : cases) {
    const std::string answer = exchange(service.port(), c.request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << c.name << ": " << answer.substr(0, 80);
    EXPECT_NE(answer.find(R"({"detail":"Bad request"})"), std::string::npos) << c.name;
    // A fresh connection asking for /ok must still get 200 after each refusal, which shows the
    // service goes on serving.
    EXPECT_TRUE(exchange(service.port(), ok).starts_with("HTTP/1.1 200 ")) << "after " << c.name;
  }
}

}  // namespace
}  // namespace qv::testing
