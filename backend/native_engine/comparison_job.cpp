/*
 * Carries one job from queued to a final phase on a worker thread. runComparisonJob builds a
 * JobReporter and calls runJob, which starts the record, lets compareFiles report progress through
 * it and turns the outcome into completed, failed or cancelled. Exceptions are caught outside
 * runJob and end the job as failed. Each change goes through the state, and the record it gives
 * back is what the event shows.
 */
#include "comparison_job.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

namespace velmaris {

std::string_view jobPhaseName(JobPhase phase) {
  switch (phase) {
    case JobPhase::Queued: return "queued";
    case JobPhase::Running: return "running";
    case JobPhase::Completed: return "completed";
    case JobPhase::Failed: return "failed";
    case JobPhase::Cancelled: return "cancelled";
  }
  // Reached only by a value outside the enumerators; without a default case the compiler can still
  // warn of an unhandled one.
  return "failed";
}

// Sets all six keys for each phase, so a reader need not test whether sessionId or error exists.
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

namespace {

// The worker's view of its own record. Every change is stored under the
// state's lock and emitted after it is released.
class JobReporter {
 public:
  // Holds references to the state and the sink, which must outlive it, but its own copy of the id.
  JobReporter(NativeEngineState& state, EventSink& events, std::string jobId)
      : state_(state), events_(events), jobId_(std::move(jobId)) {}

  void start() {
    change([](JobRecord& job) {
      // A job that left the queued phase before the worker began keeps its phase, and update()
      // then refuses its progress too.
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
    change([&](JobRecord& job) {
      if (job.phase != JobPhase::Running || (job.progress == capped && job.stage == stage)) return false;
      job.progress = capped;
      job.stage = std::string(stage);
      return true;
    });
  }

  void fail(std::string message) {
    change([&](JobRecord& job) {
      // The first final phase stands, so a late failure can't overwrite it. Progress and stage are
      // left alone and show how far the job got.
      if (!isActive(job.phase)) return false;
      job.phase = JobPhase::Failed;
      job.error = std::move(message);
      return true;
    });
  }

  void cancelled() {
    change([](JobRecord& job) {
      if (!isActive(job.phase)) return false;
      job.phase = JobPhase::Cancelled;
      job.stage = "cancelled";
      job.sessionId.reset();
      job.error.reset();
      return true;
    });
  }

  void complete(std::shared_ptr<const ComparisonSession> session) {
    // The state's answer has the same form as that of changeJob, so a refusal sets lockLost_ here
    // as well.
    emit(state_.publishSession(jobId_, std::move(session)));
  }

  bool lockLost() const { return lockLost_; }

 private:
  template <class Change>
  void change(Change&& apply) {
    emit(state_.changeJob(jobId_, apply));
  }

  void emit(const Result<std::optional<JobRecord>>& changed) {
    // A failed result means the state could not be changed. It is remembered rather than thrown,
    // and runComparisonJob looks at it once the job is over.
    if (!changed) {
      lockLost_ = true;
      return;
    }
    // The result may hold no record, meaning there is nothing to announce; hence the two levels of
    // dereference.
    if (*changed) events_.emit(kJobStatusEvent, jobStatusObject(jobId_, **changed));
  }

  NativeEngineState& state_;
  EventSink& events_;
  std::string jobId_;
  bool lockLost_ = false;
};

void runJob(JobReporter& reporter, const JobRequest& request, const ComparisonHooks& hooks) {
  reporter.start();
  ComparisonOutcome outcome =
      compareFiles(ComparisonInputs{request.left, request.right, request.ignoreWhitespace}, *request.cancel,
                   [&](std::uint8_t progress, std::string_view stage) { reporter.update(progress, stage); }, hooks);
  // Each of the three outcomes ends in exactly one closing call on the reporter.
  if (auto* failure = std::get_if<Failure>(&outcome)) return reporter.fail(std::move(failure->message));
  if (std::holds_alternative<ComparisonCancelled>(outcome)) return reporter.cancelled();
  reporter.complete(std::move(std::get<std::shared_ptr<const ComparisonSession>>(outcome)));
}

}  // namespace

void runComparisonJob(NativeEngineState& state, EventSink& events, const JobRequest& request,
                      const ComparisonHooks& hooks) noexcept {
  std::string failure;
  // Built inside the try block because copying the job id may throw; it stays empty if that
  // happens.
  std::optional<JobReporter> reporter;
  try {
    reporter.emplace(state, events, request.jobId);
    runJob(*reporter, request, hooks);
  } catch (const std::bad_alloc&) {
    failure = "ネイティブ比較に必要なメモリを確保できませんでした";
  } catch (const std::exception& e) {
    failure = std::string("ネイティブ比較に失敗しました: ") + e.what();
  } catch (...) {
    failure = "ネイティブ比較に失敗しました";
  }
  // Reporting a failure allocates and may throw in turn, and an exception leaving this noexcept
  // function would end the process.
  try {
    if (!reporter) return;
    // Empty when runJob returned normally, since it has then closed the job itself.
    if (!failure.empty()) reporter->fail(std::move(failure));
    if (reporter->lockLost()) {
      // The table cannot take the failure any more; the page still hears of it.
      JobRecord lost;
      // This record is only sent and never stored.
      lost.phase = JobPhase::Failed;
      lost.stage = "finalizing";
      lost.error = std::string(kStateLockMessage);
      events.emit(kJobStatusEvent, jobStatusObject(request.jobId, lost));
    }
  } catch (...) {
    // Nothing may leave the worker thread; the page polls into the lock message.
  }
}

}  // namespace velmaris
