// Parse one server link, build the engine configuration and write it: the work of an
// engine start before the process is spawned.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/files.hpp"
#include "vpn/singbox_config.hpp"
#include "vpn/vless_link.hpp"

namespace {

const std::string kLink =
    "vless://11111111-2222-3333-4444-555555555555@vpn.example.net:443?encryption=none&security=reality"
    "&flow=xtls-rprx-vision&sni=www.example.com&fp=chrome&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw"
    "&sid=6ba85179e30d4fc2&spx=%2F&type=tcp#%D0%A1%D0%B5%D1%80%D0%B2%D0%B5%D1%80%201";

void ParseBuildWriteText(benchmark::State& state) {
  for (auto _ : state) {
    auto link = qv::parse_vless_link(kLink);
    std::string text = qv::write_json_pretty(qv::build_engine_config(*link));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(ParseBuildWriteText)->Unit(benchmark::kMicrosecond);

// The same with the whole-file write (create or truncate) of "sb-config.json".
void ParseBuildWriteFile(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("qv-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "sb-config.json";
  for (auto _ : state) {
    auto link = qv::parse_vless_link(kLink);
    auto written = qv::write_file(file, qv::write_json_pretty(qv::build_engine_config(*link)));
    benchmark::DoNotOptimize(written);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(ParseBuildWriteFile)->Unit(benchmark::kMicrosecond);

void ParseOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::parse_vless_link(kLink));
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
