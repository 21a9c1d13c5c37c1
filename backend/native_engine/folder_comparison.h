#pragma once
// Large-folder comparisons: the backend walks both trees itself, pairs the
// files and checks their contents, and keeps the result as a session the
// folder view pages through. The jobs and sessions live in their own table;
// a job runs on the command table's pool and is cancelled through its flag.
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
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "folder_pairing.h"
#include "native_engine_state.h"

namespace velmaris {

inline constexpr std::size_t kMaxActiveFolderJobs = 2;
inline constexpr std::size_t kMaxFolderJobs = 16;  // terminal jobs beyond this are collected
inline constexpr std::size_t kMaxFolderSessions = 4;
// Threads checking contents at once. Measured on 100,000 files (2 GB a side,
// warm cache, 15 shared cores): 1 thread 3.5 s, 2 2.1 s, 4 1.3 s, 8 and 12
// about the same; 8 leaves room on a less loaded machine.
inline constexpr std::size_t kFolderCompareThreads = 8;

inline constexpr std::string_view kFolderJobNotFoundMessage = "フォルダ比較ジョブが見つかりません";
inline constexpr std::string_view kTooManyFolderJobsMessage = "同時に実行できる大容量フォルダ比較は2件までです";
inline constexpr std::string_view kFolderSessionExpiredMessage = "フォルダ比較の結果は期限切れです。もう一度比較してください";
inline constexpr std::string_view kFolderStateLockMessage = "フォルダ比較の状態を取得できませんでした";
inline constexpr std::string_view kFolderCompareFailedPrefix = "フォルダ比較に失敗しました: ";

struct FolderComparisonSession {
  std::string leftRoot;
  std::string rightRoot;
  std::string leftName;
  std::string rightName;
  std::vector<FolderEntry> entries;  // in the view's order
  std::vector<FolderSkip> skips;     // left first, each side in path order
  FolderCounts counts;
  std::uint64_t elapsedMs = 0;
};
using SharedFolderSession = std::shared_ptr<const FolderComparisonSession>;

struct FolderJobRecord {
  JobPhase phase = JobPhase::Queued;
  std::string stage = "queued";  // "queued", "walking", "comparing", "completed", "cancelled"
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<std::string> sessionId;
  std::optional<std::string> error;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct FolderJobRequest {
  std::string jobId;
  std::string leftRoot;
  std::string rightRoot;
  std::shared_ptr<std::atomic<bool>> cancel;
};

class FolderComparisons {
 public:
  Result<FolderJobRequest> admit(std::string leftRoot, std::string rightRoot);
  Result<FolderJobRecord> job(std::string_view jobId) const;
  // Applies `change` while the job is there and active.
  void changeJob(std::string_view jobId, const std::function<void(FolderJobRecord&)>& change);
  Status cancel(std::string_view jobId);
  // Removes the job, cancelling it when active; its session stays.
  void release(std::string_view jobId);
  void cancelAll();
  // Completes the job with its session (the oldest sessions beyond the limit
  // go), or marks it cancelled when its flag is set.
  void publish(std::string_view jobId, SharedFolderSession session);
  void fail(std::string_view jobId, std::string message);
  Result<SharedFolderSession> session(std::string_view sessionId) const;
  void releaseSession(std::string_view sessionId);

  // Workers inside a job at this moment, for tests that nothing is left running.
  std::size_t runningWorkers() const { return running_.load(); }
  std::atomic<std::size_t>& runningCounter() { return running_; }
  // Called by each job as it enters a stage, before the stage's work; tests
  // hold a job there.
  void setStageHookForTesting(std::function<void(std::string_view stage)> hook) { stageHook_ = std::move(hook); }
  const std::function<void(std::string_view)>& stageHook() const { return stageHook_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, FolderJobRecord, std::less<>> jobs_;
  std::map<std::string, SharedFolderSession, std::less<>> sessions_;
  std::deque<std::string> sessionOrder_;
  std::atomic<std::size_t> running_{0};
  std::function<void(std::string_view)> stageHook_;
};

// The job, start to end; never throws. `threads` bounds the content checks.
void runFolderComparisonJob(FolderComparisons& comparisons, const FolderJobRequest& request,
                            std::size_t threads = kFolderCompareThreads) noexcept;

// The same work without a table, for the command line: the session, or why not.
Result<FolderComparisonSession> compareFolderTrees(const std::string& leftRoot, const std::string& rightRoot,
                                                   const std::atomic<bool>& cancelled,
                                                   const std::function<void(std::string_view, std::uint64_t, std::uint64_t)>& progress,
                                                   std::size_t threads = kFolderCompareThreads);

// {jobId, phase, stage, done, total, message, sessionId, error}; message is
// "{done} / {total} ファイル" while comparing.
Json folderJobStatusObject(std::string_view jobId, const FolderJobRecord& job);
std::string folderProgressMessage(std::uint64_t done, std::uint64_t total);

}  // namespace velmaris
