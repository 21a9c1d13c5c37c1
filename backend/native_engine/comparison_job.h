#pragma once
// Comparison jobs: admission into the job table, the worker procedure that
// reads, compares and indexes, and the job-status events.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "native_engine_state.h"
#include "base/platform.h"
#include "base/result.h"

namespace velmaris {

inline constexpr std::string_view kJobStatusEvent = "native-engine://job-status";
inline constexpr std::string_view kJobNotFoundMessage = "比較ジョブが見つかりません";
inline constexpr std::string_view kTooManyActiveJobsMessage = "同時に実行できるネイティブ比較は2件までです";
inline constexpr std::string_view kLeftExpiredMessage = "左ファイルのハンドルは期限切れです。選び直してください";
inline constexpr std::string_view kRightExpiredMessage = "右ファイルのハンドルは期限切れです。選び直してください";
inline constexpr std::string_view kJobTooLargeMessage =
    "左右ファイルの合計がネイティブ比較の安全上限（3 GiB）を超えています";

inline constexpr std::uint64_t kMaxJobBytes = 3221225472ULL;  // 3 GiB, inclusive
inline constexpr std::size_t kMaxActiveJobs = 2;
inline constexpr std::size_t kJobTableCollectAt = 64;  // terminal jobs are collected from this size on
inline constexpr std::size_t kJobsCollectedAtOnce = 32;
inline constexpr std::size_t kMaxSessions = 8;

// Everything a worker needs; the source records are copies, so releasing a
// source does not disturb a running job.
struct JobRequest {
  std::string jobId;
  SourceRecord left;
  SourceRecord right;
  bool ignoreWhitespace = false;
  std::shared_ptr<std::atomic<bool>> cancel;
};

// Admits a job into the table (queued) or answers why not.
Result<JobRequest> admitComparison(NativeEngineState& state, std::string_view leftSourceId,
                                   std::string_view rightSourceId, bool ignoreWhitespace);

// The points at which a worker checks its cancel flag.
enum class JobCheckpoint : std::uint8_t {
  ReadingLeftChunk,
  ReadingRightChunk,
  BeforeComparing,
  AfterComparing,
  IndexingOperation,
  Completion,
};

struct JobHooks {
  // Runs just before the flag is checked at each point.
  std::function<void(JobCheckpoint)> atCheckpoint;
};

// The worker procedure, start to end. Never throws: a failure of any kind
// ends the job as failed.
void runComparisonJob(NativeEngineState& state, EventSink& events, const JobRequest& request,
                      const JobHooks& hooks = {}) noexcept;

std::string_view jobPhaseName(JobPhase phase);
Json jobStatusObject(std::string_view jobId, const JobRecord& job);

Result<Json> jobStatus(NativeEngineState& state, std::string_view jobId);
Status cancelJob(NativeEngineState& state, std::string_view jobId);
Status releaseJob(NativeEngineState& state, std::string_view jobId);

// Removes a session from the map and from the order, for the caller to free
// once the lock is released. Null when there was none.
std::shared_ptr<const ComparisonSession> takeSession(NativeEngineTables& tables, std::string sessionId);
Status releaseSession(NativeEngineState& state, std::string_view sessionId);

// One round of abandoning: sets the flag; once the job is terminal removes it
// and its session. True when there is nothing left to wait for.
Result<bool> abandonJobStep(NativeEngineState& state, std::string_view jobId);

}  // namespace velmaris
