#pragma once
// The engine's one shared state: sources, jobs and sessions behind a single
// lock. Its methods are the only way into the tables; the whole life of a
// session (published by its job, found, released, evicted, abandoned) is here.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace velmaris {

inline constexpr std::string_view kStateLockMessage = "ネイティブ比較エンジンの状態を取得できませんでした";
inline constexpr std::string_view kTooManySourcesMessage = "開いているファイルが多すぎます。不要な比較を閉じてください";
inline constexpr std::string_view kJobNotFoundMessage = "比較ジョブが見つかりません";
inline constexpr std::string_view kTooManyActiveJobsMessage = "同時に実行できるネイティブ比較は2件までです";
inline constexpr std::string_view kLeftExpiredMessage = "左ファイルのハンドルは期限切れです。選び直してください";
inline constexpr std::string_view kRightExpiredMessage = "右ファイルのハンドルは期限切れです。選び直してください";
inline constexpr std::string_view kSessionExpiredMessage = "比較セッションは期限切れです。もう一度比較してください";

inline constexpr std::size_t kMaxSources = 64;
inline constexpr std::size_t kMaxActiveJobs = 2;
inline constexpr std::size_t kJobTableCollectAt = 64;  // terminal jobs are collected from this size on
inline constexpr std::size_t kJobsCollectedAtOnce = 32;
inline constexpr std::size_t kMaxSessions = 8;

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

// Everything a worker needs; the source records are copies, so releasing a
// source does not disturb a running job.
struct JobRequest {
  std::string jobId;
  SourceRecord left;
  SourceRecord right;
  bool ignoreWhitespace = false;
  std::shared_ptr<std::atomic<bool>> cancel;
};

struct ComparisonSession;  // immutable once built; defined by the engine
using SharedSession = std::shared_ptr<const ComparisonSession>;

class NativeEngineState {
 public:
  NativeEngineState();
  ~NativeEngineState();
  NativeEngineState(const NativeEngineState&) = delete;
  NativeEngineState& operator=(const NativeEngineState&) = delete;

  // Every method answers kStateLockMessage once the state is poisoned: a
  // method that left by an exception may have left the tables half-updated.

  // Registers a checked file under a fresh id, at most kMaxSources at once.
  Result<std::string> addSource(SourceRecord record);
  // Answers success also for an unknown id.
  Status releaseSource(std::string_view sourceId);

  // Admits a job (queued) on copies of both sources, or answers why not.
  Result<JobRequest> admitJob(std::string_view leftSourceId, std::string_view rightSourceId, bool ignoreWhitespace);
  // A snapshot of the job's record.
  Result<JobRecord> job(std::string_view jobId) const;
  // Applies `change` to the job's record when the job is there. Answers the
  // record as changed when `change` answered true, nullopt otherwise.
  Result<std::optional<JobRecord>> changeJob(std::string_view jobId, const std::function<bool(JobRecord&)>& change);
  Status cancelJob(std::string_view jobId);
  // Removes the job (cancelling it if active); its session stays.
  Status releaseJob(std::string_view jobId);
  // One round of abandoning: sets the flag; once the job is terminal removes
  // it and its session. True when there is nothing left to wait for.
  Result<bool> abandonJobStep(std::string_view jobId);
  // Tells every job to stop, for shutting down.
  void cancelAllJobs() noexcept;

  // Ends the job with its session: evicts the oldest sessions beyond
  // kMaxSessions and completes the job, unless the job is gone or no longer
  // active (nothing changes) or its flag is set (it ends cancelled). Answers
  // the record as changed, as changeJob does.
  Result<std::optional<JobRecord>> publishSession(std::string_view jobId, SharedSession session);
  Result<SharedSession> findSession(std::string_view sessionId) const;
  // Answers success also for an unknown id.
  Status releaseSession(std::string_view sessionId);
  // The live sessions' ids, oldest first.
  Result<std::vector<std::string>> sessionIds() const;

  bool poisoned() const { return poisoned_.load(); }
  void poisonForTesting() { poisoned_.store(true); }

 private:
  struct Tables {
    std::deque<std::string> sessionOrder;  // oldest first
    std::unordered_map<std::string, SourceRecord> sources;
    std::map<std::string, JobRecord> jobs;
    std::unordered_map<std::string, SharedSession> sessions;
  };

  // Holds the lock; when its holder leaves by an exception the state becomes
  // poisoned.
  class Guard {
   public:
    explicit Guard(const NativeEngineState& state);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Tables& tables() const { return state_.tables_; }

   private:
    const NativeEngineState& state_;
    std::unique_lock<std::mutex> lock_;
    int exceptionsAtEntry_;
  };

  // Runs `body` with the tables under the lock, or answers the lock message.
  template <class T, class Body>
  Result<T> withTables(Body&& body) const;

  // Removes a session from the map and the order, for the caller to free
  // once the lock is released.
  static SharedSession takeSession(Tables& tables, const std::string& sessionId);

  mutable std::mutex mutex_;
  mutable std::atomic<bool> poisoned_{false};
  mutable Tables tables_;
};

}  // namespace velmaris
