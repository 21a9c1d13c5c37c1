/*
 * Keeps a bounded, mutex-guarded list of connection records that threads may add to and read as
 * copies or as JSON.
 */
#include "connection_log.h"

#include <chrono>
#include <ctime>

namespace velmaris {

void ConnectionLog::record(std::string_view purpose, std::string_view host) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // Writes into the local struct, so concurrent callers do not share a static buffer.
  gmtime_r(&now, &utc);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  ConnectionRecord entry{time, std::string(purpose), std::string(host)};
  std::lock_guard lock(mutex_);
  if (entries_.size() == kMaxEntries) entries_.erase(entries_.begin());
  entries_.push_back(std::move(entry));
}

std::vector<ConnectionRecord> ConnectionLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

Json ConnectionLog::toJson() const {
  Json list = Json::array();
  // entries() returns a copy, so the lock is already released while the JSON is built.
  for (const auto& entry : entries()) list.push_back(Json{{"time", entry.time}, {"purpose", entry.purpose}, {"host", entry.host}});
  return Json{{"entries", std::move(list)}};
}

}  // namespace velmaris
