#pragma once
// Protects one text from many threads at once, as the first sign-ins of several windows or
// tests would when no key exists yet; a failed protection leaves its blob empty.
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/data_protection.hpp"

namespace qv::testing {

inline std::vector<std::string> protect_from_threads(std::size_t threads, std::string_view text) {
  std::vector<std::string> blobs(threads);
  std::vector<std::thread> running;
  for (std::size_t i = 0; i < threads; ++i)
    running.emplace_back([&blobs, text, i] {
      if (auto b = protect_bytes(text)) blobs[i] = *b;
    });
  for (auto& t : running) t.join();
  return blobs;
}

}  // namespace qv::testing
