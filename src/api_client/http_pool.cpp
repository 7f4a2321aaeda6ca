#include "api_client/http_pool.hpp"

namespace qv {

ConnectionPtr ConnectionPool::take_idle(const std::string& key) {
  std::vector<ConnectionPtr> stale;  // closed outside the lock
  std::lock_guard lock(mutex_);
  auto it = idle_.find(key);
  if (it == idle_.end()) return nullptr;
  while (!it->second.empty()) {
    ConnectionPtr c = std::move(it->second.back());
    it->second.pop_back();
    if (still_idle(*c)) return c;
    stale.push_back(std::move(c));
  }
  return nullptr;
}

void ConnectionPool::give_back(const std::string& key, ConnectionPtr c) {
  std::lock_guard lock(mutex_);
  auto& list = idle_[key];
  if (list.size() < kMaxIdlePerOrigin) list.push_back(std::move(c));
}

}  // namespace qv
