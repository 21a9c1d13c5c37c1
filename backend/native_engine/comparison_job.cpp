#include "comparison_job.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "base/ids.h"
#include "comparison_session.h"
#include "side_reader.h"

namespace velmaris {

std::string_view jobPhaseName(JobPhase phase) {
  switch (phase) {
    case JobPhase::Queued: return "queued";
    case JobPhase::Running: return "running";
    case JobPhase::Completed: return "completed";
    case JobPhase::Failed: return "failed";
    case JobPhase::Cancelled: return "cancelled";
  }
  return "failed";
}

Json jobStatusObject(std::string_view jobId, const JobRecord& job) {
  Json status = Json::object();
  status["jobId"] = std::string(jobId);
  status["phase"] = std::string(jobPhaseName(job.phase));
  status["progress"] = job.progress;
  status["stage"] = job.stage;
  status["sessionId"] = valueOrNull(job.sessionId);
  status["error"] = valueOrNull(job.error);
  return status;
}

Result<JobRequest> admitComparison(NativeEngineState& state, std::string_view leftSourceId,
                                   std::string_view rightSourceId, bool ignoreWhitespace) {
  std::string jobId = makeId("job");
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  auto& jobs = (*tables)->jobs;
  if (jobs.size() >= kJobTableCollectAt) {
    std::size_t removed = 0;
    for (auto it = jobs.begin(); it != jobs.end() && removed < kJobsCollectedAtOnce;) {
      if (!isActive(it->second.phase)) {
        it = jobs.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
  }
  const auto active = std::count_if(jobs.begin(), jobs.end(), [](const auto& job) { return isActive(job.second.phase); });
  if (static_cast<std::size_t>(active) >= kMaxActiveJobs) return Failure{std::string(kTooManyActiveJobsMessage)};
  const auto& sources = (*tables)->sources;
  auto left = sources.find(std::string(leftSourceId));
  if (left == sources.end()) return Failure{std::string(kLeftExpiredMessage)};
  auto right = sources.find(std::string(rightSourceId));
  if (right == sources.end()) return Failure{std::string(kRightExpiredMessage)};
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(left->second.size, right->second.size, &sum)) sum = UINT64_MAX;
  if (sum > kMaxJobBytes) return Failure{std::string(kJobTooLargeMessage)};
  JobRecord job;
  JobRequest request{jobId, left->second, right->second, ignoreWhitespace, job.cancelFlag};
  jobs.emplace(std::move(jobId), std::move(job));
  return request;
}

namespace {

void markCancelled(JobRecord& job) {
  job.phase = JobPhase::Cancelled;
  job.stage = "cancelled";
  job.sessionId.reset();
  job.error.reset();
}

// The worker's view of its own record. Every change is stored under the lock
// and emitted after it is released.
class JobReporter {
 public:
  JobReporter(NativeEngineState& state, EventSink& events, std::string jobId)
      : state_(state), events_(events), jobId_(std::move(jobId)) {}

  void start() {
    change([](JobRecord& job, NativeEngineTables&) {
      if (job.phase != JobPhase::Queued) return false;
      job.phase = JobPhase::Running;
      job.progress = std::max<std::uint8_t>(job.progress, 1);
      job.stage = "readingLeft";
      return true;
    });
  }

  // Progress while running: capped at 99, stored only when something changed.
  void update(std::uint8_t progress, std::string_view stage) {
    const std::uint8_t capped = std::min<std::uint8_t>(progress, 99);
    change([&](JobRecord& job, NativeEngineTables&) {
      if (job.phase != JobPhase::Running || (job.progress == capped && job.stage == stage)) return false;
      job.progress = capped;
      job.stage = std::string(stage);
      return true;
    });
  }

  void fail(std::string message) {
    change([&](JobRecord& job, NativeEngineTables&) {
      if (!isActive(job.phase)) return false;
      job.phase = JobPhase::Failed;
      job.error = std::move(message);
      return true;
    });
  }

  void cancelled() {
    change([](JobRecord& job, NativeEngineTables&) {
      if (!isActive(job.phase)) return false;
      markCancelled(job);
      return true;
    });
  }

  // Publishes the session, evicting the oldest ones beyond the limit, unless
  // the job was cancelled or is no longer there.
  void complete(std::shared_ptr<const ComparisonSession> session, const std::atomic<bool>& cancel) {
    // Evicted sessions are freed after the lock is released: a gigabyte takes a while.
    std::vector<std::shared_ptr<const ComparisonSession>> evicted;
    std::string sessionId = makeId("session");
    change([&](JobRecord& job, NativeEngineTables& tables) {
      if (!isActive(job.phase)) return false;
      if (cancel.load()) {
        markCancelled(job);
        return true;
      }
      while (tables.sessionOrder.size() > kMaxSessions - 1)
        evicted.push_back(takeSession(tables, tables.sessionOrder.front()));
      tables.sessions.emplace(sessionId, std::move(session));
      tables.sessionOrder.push_back(sessionId);
      job.phase = JobPhase::Completed;
      job.progress = 100;
      job.stage = "completed";
      job.sessionId = std::move(sessionId);
      job.error.reset();
      return true;
    });
  }

  bool lockLost() const { return lockLost_; }

 private:
  // Applies a change to the record under the lock and emits the result when
  // `apply` answers that something changed.
  template <class Change>
  void change(Change&& apply) {
    std::optional<Json> payload;
    {
      auto tables = state_.lock();
      if (!tables) {
        lockLost_ = true;
        return;
      }
      auto it = (*tables)->jobs.find(jobId_);
      if (it == (*tables)->jobs.end() || !apply(it->second, **tables)) return;
      payload = jobStatusObject(jobId_, it->second);
    }
    events_.emit(kJobStatusEvent, *payload);
  }

  NativeEngineState& state_;
  EventSink& events_;
  std::string jobId_;
  bool lockLost_ = false;
};

// Stages and progress points of the worker procedure.
constexpr std::uint8_t kReadLeftFrom = 1, kReadLeftTo = 34, kReadRightTo = 67;
constexpr std::uint8_t kComparingProgress = 68;
constexpr std::uint8_t kIndexingFrom = 88, kIndexingSpan = 9;
constexpr std::uint8_t kRowsBuiltProgress = 98, kFinalizingProgress = 99;

enum class Step { Done, Stop };

Step readOne(JobReporter& reporter, const JobRequest& request, const SourceRecord& source, std::uint8_t from,
             std::uint8_t to, const char* stage, JobCheckpoint point, const JobHooks& hooks,
             std::optional<SideText>& out) {
  ReadHooks readHooks;
  if (hooks.atCheckpoint) readHooks.beforeChunk = [&] { hooks.atCheckpoint(point); };
  ReadOutcome outcome = readSide(
      source, *request.cancel, from, to, [&](std::uint8_t progress) { reporter.update(progress, stage); }, readHooks);
  if (auto* failure = std::get_if<Failure>(&outcome)) {
    reporter.fail(std::move(failure->message));
    return Step::Stop;
  }
  if (std::holds_alternative<ReadCancelled>(outcome)) {
    reporter.cancelled();
    return Step::Stop;
  }
  out.emplace(std::move(std::get<SideText>(outcome)));
  return Step::Done;
}

void runJob(JobReporter& reporter, const JobRequest& request, const JobHooks& hooks) {
  const std::atomic<bool>& cancel = *request.cancel;
  auto cancelledAt = [&](JobCheckpoint point) {
    if (hooks.atCheckpoint) hooks.atCheckpoint(point);
    return cancel.load();
  };
  reporter.start();
  std::optional<SideText> left, right;
  if (readOne(reporter, request, request.left, kReadLeftFrom, kReadLeftTo, "readingLeft",
              JobCheckpoint::ReadingLeftChunk, hooks, left) == Step::Stop)
    return;
  reporter.update(kReadLeftTo, "readingRight");
  if (readOne(reporter, request, request.right, kReadLeftTo, kReadRightTo, "readingRight",
              JobCheckpoint::ReadingRightChunk, hooks, right) == Step::Stop)
    return;
  if (cancelledAt(JobCheckpoint::BeforeComparing)) return reporter.cancelled();
  reporter.update(kComparingProgress, "comparing");

  std::uint8_t shown = kIndexingFrom;
  CompareSteps steps;
  steps.aligned = [&] {
    if (cancelledAt(JobCheckpoint::AfterComparing)) return false;
    reporter.update(kIndexingFrom, "indexing");
    return true;
  };
  steps.afterOp = [&](std::size_t done, std::size_t n) {
    const auto now = static_cast<std::uint8_t>(kIndexingFrom + done * kIndexingSpan / std::max<std::size_t>(n, 1));
    if (now > shown) {
      shown = now;
      reporter.update(now, "indexing");
    }
    return !cancelledAt(JobCheckpoint::IndexingOperation);
  };
  steps.rowsBuilt = [&] { reporter.update(kRowsBuiltProgress, "indexing"); };
  auto session = compareSides(std::move(*left), std::move(*right), request.ignoreWhitespace, &cancel, steps);
  if (!session) return reporter.cancelled();
  reporter.update(kFinalizingProgress, "finalizing");
  if (hooks.atCheckpoint) hooks.atCheckpoint(JobCheckpoint::Completion);
  reporter.complete(std::move(session), cancel);
}

}  // namespace

void runComparisonJob(NativeEngineState& state, EventSink& events, const JobRequest& request,
                      const JobHooks& hooks) noexcept {
  JobReporter reporter(state, events, request.jobId);
  std::string failure;
  try {
    runJob(reporter, request, hooks);
  } catch (const std::bad_alloc&) {
    failure = "ネイティブ比較に必要なメモリを確保できませんでした";
  } catch (const std::exception& e) {
    failure = std::string("ネイティブ比較に失敗しました: ") + e.what();
  } catch (...) {
    failure = "ネイティブ比較に失敗しました";
  }
  try {
    if (!failure.empty()) reporter.fail(std::move(failure));
    if (reporter.lockLost()) {
      // The table cannot take the failure any more; the page still hears of it.
      JobRecord lost;
      lost.phase = JobPhase::Failed;
      lost.stage = "finalizing";
      lost.error = std::string(kStateLockMessage);
      events.emit(kJobStatusEvent, jobStatusObject(request.jobId, lost));
    }
  } catch (...) {
    // Nothing may leave the worker thread; the page polls into the lock message.
  }
}

Result<Json> jobStatus(NativeEngineState& state, std::string_view jobId) {
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  auto it = (*tables)->jobs.find(std::string(jobId));
  if (it == (*tables)->jobs.end()) return Failure{std::string(kJobNotFoundMessage)};
  return jobStatusObject(jobId, it->second);
}

Status cancelJob(NativeEngineState& state, std::string_view jobId) {
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  auto it = (*tables)->jobs.find(std::string(jobId));
  if (it == (*tables)->jobs.end()) return Failure{std::string(kJobNotFoundMessage)};
  it->second.cancelFlag->store(true);
  return success();
}

Status releaseJob(NativeEngineState& state, std::string_view jobId) {
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  auto it = (*tables)->jobs.find(std::string(jobId));
  if (it == (*tables)->jobs.end()) return success();
  if (isActive(it->second.phase)) it->second.cancelFlag->store(true);
  (*tables)->jobs.erase(it);
  return success();
}

Result<bool> abandonJobStep(NativeEngineState& state, std::string_view jobId) {
  std::shared_ptr<const ComparisonSession> removed;  // freed after the lock
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  auto& jobs = (*tables)->jobs;
  auto it = jobs.find(std::string(jobId));
  if (it == jobs.end()) return true;
  it->second.cancelFlag->store(true);
  if (isActive(it->second.phase)) return false;
  if (it->second.sessionId) removed = takeSession(**tables, *it->second.sessionId);
  jobs.erase(it);
  return true;
}

std::shared_ptr<const ComparisonSession> takeSession(NativeEngineTables& tables, std::string sessionId) {
  std::shared_ptr<const ComparisonSession> taken;
  if (auto found = tables.sessions.find(sessionId); found != tables.sessions.end()) {
    taken = std::move(found->second);
    tables.sessions.erase(found);
  }
  std::erase(tables.sessionOrder, sessionId);
  return taken;
}

Status releaseSession(NativeEngineState& state, std::string_view sessionId) {
  std::shared_ptr<const ComparisonSession> removed;  // freed after the lock
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  removed = takeSession(**tables, std::string(sessionId));
  return success();
}

}  // namespace velmaris
