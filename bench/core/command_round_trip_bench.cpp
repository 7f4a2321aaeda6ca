// vpn_status through dispatch_command: the time from the spawn to the answer, alone and
// with 64 callers at once. No network: the status is answered from the engine record.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "fake_app_handle.hpp"
#include "core/app_state.hpp"
#include "commands/command_table.hpp"
#include "runtime/runtime.hpp"

namespace {

using qv::testing::FakeAppHandle;
using qv::testing::TempDir;

// One application, set up once for every benchmark of the process.
struct Core {
  TempDir dir;
  FakeAppHandle app{dir.path() / "data", dir.path() / "resources"};
  Core() {
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    if (!qv::setup_app(app)) std::abort();
  }
};

Core& core() {
  static Core c;
  return c;
}

// A caller that waits for its one answer.
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

void vpn_status_round_trip(qv::AppHandle& app) {
  auto waiter = std::make_shared<Waiter>();
  auto responder = std::make_shared<qv::Responder>([waiter](bool, std::string) {
    std::lock_guard lock(waiter->m);
    waiter->done = true;
    waiter->cv.notify_one();
  });
  qv::dispatch_command(app, qv::InvokeCall{"vpn_status", qv::Json::object(), "main", responder});
  std::unique_lock lock(waiter->m);
  waiter->cv.wait(lock, [&] { return waiter->done; });
}

void BM_VpnStatusRoundTrip(benchmark::State& state) {
  auto& app = core().app;
  for (auto _ : state) vpn_status_round_trip(app);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VpnStatusRoundTrip)->UseRealTime();

// Baseline: the bare hop to a worker thread and back, without the command table.
void BM_RuntimePostRoundTrip(benchmark::State& state) {
  core();
  for (auto _ : state) {
    Waiter waiter;
    qv::runtime().post([&waiter] {
      std::lock_guard lock(waiter.m);
      waiter.done = true;
      waiter.cv.notify_one();
    });
    std::unique_lock lock(waiter.m);
    waiter.cv.wait(lock, [&] { return waiter.done; });
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RuntimePostRoundTrip)->UseRealTime();

// items_per_second is the calls per second of all callers together.
void BM_VpnStatusConcurrentCallers(benchmark::State& state) {
  auto& app = core().app;
  for (auto _ : state) vpn_status_round_trip(app);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VpnStatusConcurrentCallers)->Threads(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
