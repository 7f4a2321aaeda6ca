#include "api_client/http_pool.hpp"

#include <vector>

namespace qv {

ConnectionPtr ConnectionPool::take_idle(const std::string& key) {
  std::vector<ConnectionPtr> stale;  // closed outside the lock
  std::lock_guard lock(mutex_);
  // The most recently used first: the one least likely to have been closed by the server.
  for (auto it = idle_.end(); it != idle_.begin();) {
    --it;
    if (it->first != key) continue;
    ConnectionPtr c = std::move(it->second);
    it = idle_.erase(it);
    if (still_idle(*c)) return c;
    stale.push_back(std::move(c));
  }
  return nullptr;
}

void ConnectionPool::give_back(const std::string& key, ConnectionPtr c) {
  ConnectionPtr evicted;  // closed outside the lock
  std::lock_guard lock(mutex_);
  idle_.emplace_back(key, std::move(c));
  if (idle_.size() > kMaxIdle) {
    evicted = std::move(idle_.front().second);
    idle_.pop_front();
  }
}

}  // namespace qv
