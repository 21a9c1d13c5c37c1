#pragma once
// Every outbound connection the program opens, kept for the session so that the user can see
// that nothing else ever left the machine.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace velmaris {

struct ConnectionRecord {
  std::string time;  // ISO 8601, UTC
  std::string purpose;
  std::string host;
};

class ConnectionLog {
 public:
  /** Entries beyond this drop the oldest: a session makes a handful. */
  static constexpr std::size_t kMaxEntries = 1000;

  void record(std::string_view purpose, std::string_view host);
  std::vector<ConnectionRecord> entries() const;
  Json toJson() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ConnectionRecord> entries_;
};

}  // namespace velmaris
