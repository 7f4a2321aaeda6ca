// GETs to the stand-in service over keep-alive HTTPS: our client one at a time and 32 at
// once, and the same loads with the curl program against the same server.
//   bench_http_client [--benchmark_filter=...]
// Compare items_per_second of Client* with Curl* of the same shape.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "api_client/http_client.hpp"
#include "fake_account_service.hpp"
#include "runtime/runtime.hpp"

namespace {

using qv::testing::FakeAccountService;
using qv::testing::FakeResponse;

constexpr int kConcurrency = 32;
constexpr int kCurlRequests = 640;

struct Setup {
  FakeAccountService service;
  std::shared_ptr<qv::HttpClient> client;
  std::filesystem::path dir;
  std::string url;

  Setup() {
    service.on("GET", "/api/auth/me",
               FakeResponse::json(200, R"({"id":7,"email":"a@b.c","is_verified":true,"created_at":"2024-05-01"})"));
    client = *qv::HttpClient::create({"bench", nullptr, service.ca_pem()});
    dir = std::filesystem::temp_directory_path() / ("qv-bench-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ca.pem") << service.ca_pem();
    url = service.base_url() + "/api/auth/me";
  }
  ~Setup() { std::filesystem::remove_all(dir); }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Sends n GETs at once and waits for all of them.
void client_batch(int n) {
  std::mutex m;
  std::condition_variable cv;
  int left = n;
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    setup().client->send({"GET", setup().url, {}, std::nullopt}, [&](qv::HttpResult r) {
      std::lock_guard lock(m);
      ok = ok && r && r->status == 200;
      if (--left == 0) cv.notify_one();
    });
  }
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return left == 0; });
  if (!ok) std::abort();
}

void ClientSequential(benchmark::State& state) {
  client_batch(1);  // connect once, as curl does once per run
  for (auto _ : state) client_batch(1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ClientSequential)->UseRealTime();

void ClientConcurrent32(benchmark::State& state) {
  client_batch(kConcurrency);
  for (auto _ : state) client_batch(kConcurrency);
  state.SetItemsProcessed(state.iterations() * kConcurrency);
}
BENCHMARK(ClientConcurrent32)->UseRealTime();

// One curl run fetching kCurlRequests URLs over kept-alive connections.
void curl_run(bool parallel) {
  const auto config = setup().dir / "urls.conf";
  {
    std::ofstream out(config);
    for (int i = 0; i < kCurlRequests; ++i) out << "url = \"" << setup().url << "\"\noutput = \"/dev/null\"\n";
  }
  std::string command = "curl --silent --show-error --no-progress-meter --fail --http1.1 --cacert '" + (setup().dir / "ca.pem").string() +
                        "' --config '" + config.string() + "'";
  if (parallel) command += " --parallel --parallel-immediate --parallel-max " + std::to_string(kConcurrency);
  if (std::system(command.c_str()) != 0) std::abort();
}

void CurlSequential(benchmark::State& state) {
  for (auto _ : state) curl_run(false);
  state.SetItemsProcessed(state.iterations() * kCurlRequests);
}
BENCHMARK(CurlSequential)->UseRealTime()->Unit(benchmark::kMillisecond);

void CurlConcurrent32(benchmark::State& state) {
  for (auto _ : state) curl_run(true);
  state.SetItemsProcessed(state.iterations() * kCurlRequests);
}
BENCHMARK(CurlConcurrent32)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
