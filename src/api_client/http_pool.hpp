#pragma once
// Idle connections kept per origin for reuse.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api_client/http_connection.hpp"

namespace qv {

class ConnectionPool {
 public:
  // A kept connection to the origin that is still idle, or null. Stale ones are closed.
  ConnectionPtr take_idle(const std::string& origin_key);
  // Keeps a connection whose last answer left it reusable.
  void give_back(const std::string& origin_key, ConnectionPtr connection);

 private:
  static constexpr std::size_t kMaxIdlePerOrigin = 64;
  std::mutex mutex_;
  std::map<std::string, std::vector<ConnectionPtr>> idle_;
};

}  // namespace qv
