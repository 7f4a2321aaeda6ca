// Reading and writing a subscription with 50 servers, against the bare JSON parse of the
// same text: the record layer should add little to it.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.hpp"
#include "records/subscription_info.hpp"

namespace {

qv::SubscriptionInfo sample_subscription() {
  qv::SubscriptionInfo info;
  info.has_subscription = true;
  info.status = "active";
  info.expire_at = "2025-12-31T23:59:59Z";
  info.days_left = 180;
  info.subscription_url = "https://sub.example.invalid/s/3f2a9c7e5b1d4a08";
  info.vless_link = "vless://6b1f0c2e-8d4a-4f3b-9e7c-1a2b3c4d5e6f@main.example.invalid:443?security=reality";
  info.used_traffic_gb = 12.375;
  info.data_limit = 107374182400;
  info.username = "user_12345";
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    info.servers.push_back({.name = "Сервер " + n,
                            .flag = "🇳🇱",
                            .city = "Amsterdam " + n,
                            .protocol = "vless",
                            .tag = "nl-" + n,
                            .host = "nl" + n + ".example.invalid",
                            .port = static_cast<std::uint16_t>(443 + i),
                            .link = "vless://6b1f0c2e-8d4a-4f3b-9e7c-1a2b3c4d5e6f@nl" + n +
                                    ".example.invalid:443?type=tcp&security=reality&sni=www.example.com&fp=chrome"
                                    "&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&sid=6ba85179e30d4fc2#NL-" + n,
                            .server_id = "srv-" + n,
                            .ping_ms = static_cast<std::uint32_t>(20 + i)});
  }
  return info;
}

const std::string& sample_text() {
  static const std::string text = qv::serialize_subscription_info(sample_subscription());
  return text;
}

// Baseline: nlohmann's own parse, nothing else.
void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NlohmannParse);

// The same parse followed by the record reader: the difference is the record layer.
void BM_ParseThenRecord(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto info = qv::subscription_info_from_json(nlohmann::json::parse(text));
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseThenRecord);

// The record reader alone, on a fresh copy of the parsed value (the copy is not timed).
void BM_RecordFromValue(benchmark::State& state) {
  const nlohmann::json parsed = nlohmann::json::parse(sample_text());
  for (auto _ : state) {
    state.PauseTiming();
    nlohmann::json value = parsed;
    state.ResumeTiming();
    auto info = qv::subscription_info_from_json(std::move(value));
    benchmark::DoNotOptimize(info);
    state.PauseTiming();
    info = qv::SubscriptionInfo{};  // its release is not the reader's cost
    value = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordFromValue);

// The path of a service answer: read_json (lossy UTF-8, depth limit) and the record reader.
void BM_ReadJsonThenRecord(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto json = qv::read_json(text);
    auto info = qv::subscription_info_from_json(std::move(*json));
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadJsonThenRecord);

void BM_WriteRecord(benchmark::State& state) {
  const qv::SubscriptionInfo info = sample_subscription();
  for (auto _ : state) benchmark::DoNotOptimize(qv::serialize_subscription_info(info));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample_text().size()));
}
BENCHMARK(BM_WriteRecord);

// For scale: nlohmann writing the parsed value of the same text.
void BM_NlohmannDump(benchmark::State& state) {
  const nlohmann::json value = nlohmann::json::parse(sample_text());
  for (auto _ : state) benchmark::DoNotOptimize(value.dump());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample_text().size()));
}
BENCHMARK(BM_NlohmannDump);

}  // namespace
