#pragma once
// Idle connections kept for reuse, few in all: each holds a descriptor, and the origins a
// request may be redirected through are the peer's choice.
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <utility>

#include "api_client/http_connection.hpp"

namespace qv {

class ConnectionPool {
 public:
  // The page has a handful of calls in flight at most, all to one service; room for a burst
  // of them, and a small share of even a 1,024-descriptor limit.
  static constexpr std::size_t kMaxIdle = 16;

  // A kept connection to the origin that is still idle, or null. Stale ones are closed.
  ConnectionPtr take_idle(const std::string& origin_key);
  // Keeps a connection whose last answer left it reusable; past the bound, the connection
  // idle the longest is closed.
  void give_back(const std::string& origin_key, ConnectionPtr connection);

 private:
  std::mutex mutex_;
  std::list<std::pair<std::string, ConnectionPtr>> idle_;  // least recently given back first
};

}  // namespace qv
