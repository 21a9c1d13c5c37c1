#pragma once
// The backend's one shared state: sources, jobs and sessions of the native
// large-text engine behind a single lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/result.h"

namespace velmaris {

inline constexpr std::string_view kStateLockMessage = "ネイティブ比較エンジンの状態を取得できませんでした";

struct SourceRecord {
  std::string path;
  std::string filename;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modifiedMs;
};

enum class JobPhase : std::uint8_t { Queued = 0, Running = 1, Completed = 2, Failed = 3, Cancelled = 4 };

inline bool isActive(JobPhase phase) { return phase == JobPhase::Queued || phase == JobPhase::Running; }

struct JobRecord {
  std::string stage = "queued";
  std::optional<std::string> sessionId;
  std::optional<std::string> error;
  std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>>(false);
  JobPhase phase = JobPhase::Queued;
  std::uint8_t progress = 0;
};

struct ComparisonSession;  // immutable once built; defined by the engine

struct NativeEngineTables {
  std::deque<std::string> sessionOrder;  // oldest first
  std::unordered_map<std::string, SourceRecord> sources;
  std::map<std::string, JobRecord> jobs;
  std::unordered_map<std::string, std::shared_ptr<const ComparisonSession>> sessions;
};

class NativeEngineState {
 public:
  // Holds the lock. If the holder leaves by an exception the state is marked
  // poisoned: later lockers get the lock message instead of half-updated tables.
  class Guard {
   public:
    NativeEngineTables& operator*() const { return state_->tables_; }
    NativeEngineTables* operator->() const { return &state_->tables_; }
    ~Guard() {
      if (std::uncaught_exceptions() > exceptionsAtEntry_) state_->poisoned_.store(true);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard(Guard&&) = delete;

   private:
    friend class NativeEngineState;
    explicit Guard(NativeEngineState* state)
        : state_(state), lock_(state->mutex_), exceptionsAtEntry_(std::uncaught_exceptions()) {}
    NativeEngineState* state_;
    std::unique_lock<std::mutex> lock_;
    int exceptionsAtEntry_;
  };

  // nullptr when poisoned; callers answer kStateLockMessage.
  std::unique_ptr<Guard> lock() {
    auto guard = std::unique_ptr<Guard>(new Guard(this));
    if (poisoned_.load()) return nullptr;
    return guard;
  }

  bool poisoned() const { return poisoned_.load(); }
  void poisonForTesting() { poisoned_.store(true); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  NativeEngineTables tables_;
};

}  // namespace velmaris
