/*
 * Keeps the engine's sources, jobs and finished sessions in one set of tables behind one mutex.
 * Access goes through a Guard, mostly by way of withTables, and callers get copies or shared
 * handles, not references into a table. A job is admitted for two registered sources and ends well
 * in publishSession, which stores the session and completes the record in one locked step.
 * Cancelling raises a flag that publishSession checks before it stores anything. An exception that
 * escapes under the lock poisons the state, after which withTables refuses its callers.
 */
#include "native_engine_state.h"

#include <algorithm>
#include <exception>

#include "base/ids.h"
#include "comparison_pipeline.h"

namespace velmaris {
namespace {

// Call with the lock held. The session id and error are cleared so that the record shows no
// result; progress stays where it was.
void markCancelled(JobRecord& job) {
  job.phase = JobPhase::Cancelled;
  job.stage = "cancelled";
  job.sessionId.reset();
  job.error.reset();
}

}  // namespace

NativeEngineState::NativeEngineState() = default;
NativeEngineState::~NativeEngineState() = default;

NativeEngineState::Guard::Guard(const NativeEngineState& state)
    : state_(state), lock_(state.mutex_), exceptionsAtEntry_(std::uncaught_exceptions()) {}

// More uncaught exceptions than at entry means that this scope is being unwound and the tables may
// be half changed. Comparing counts, not testing for any exception, keeps a Guard used during
// another unwinding from poisoning the state. The lock is still held here.
NativeEngineState::Guard::~Guard() {
  if (std::uncaught_exceptions() > exceptionsAtEntry_) state_.poisoned_.store(true);
}

// Runs `body` under the lock. A Failure it returns is an ordinary answer; only a thrown exception
// poisons the state. The result is built before the Guard ends, so records are copied while nobody
// can change them.
template <class T, class Body>
Result<T> NativeEngineState::withTables(Body&& body) const {
  Guard guard(*this);
  if (poisoned_.load()) return Failure{std::string(kStateLockMessage)};
  return body(guard.tables());
}

// Call with the lock held. Takes the session out of both the map and the order list, which must
// name the same sessions. The handle is handed to the caller so that the last reference can be
// dropped after unlocking; it is empty for an unknown id.
SharedSession NativeEngineState::takeSession(Tables& tables, const std::string& sessionId) {
  SharedSession taken;
  if (auto found = tables.sessions.find(sessionId); found != tables.sessions.end()) {
    taken = std::move(found->second);
    tables.sessions.erase(found);
  }
  std::erase(tables.sessionOrder, sessionId);
  return taken;
}

Result<std::string> NativeEngineState::addSource(SourceRecord record) {
  // Made before the lock is taken, so an exception from it cannot poison the state.
  std::string sourceId = makeId("source");
  return withTables<std::string>([&](Tables& tables) -> Result<std::string> {
    if (tables.sources.size() >= kMaxSources) return Failure{std::string(kTooManySourcesMessage)};
    tables.sources.emplace(sourceId, std::move(record));
    return sourceId;
  });
}

Status NativeEngineState::releaseSource(std::string_view sourceId) {
  return withTables<Unit>([&](Tables& tables) -> Status {
    tables.sources.erase(std::string(sourceId));
    return success();
  });
}

Result<JobRequest> NativeEngineState::admitJob(std::string_view leftSourceId, std::string_view rightSourceId,
                                               bool ignoreWhitespace) {
  std::string jobId = makeId("job");
  return withTables<JobRequest>([&](Tables& tables) -> Result<JobRequest> {
    auto& jobs = tables.jobs;
    // Finished records are collected only once the table has grown to this size, and just a
    // limited number per call. Active jobs are skipped. Sessions live in their own table, so a
    // collected job's session stays readable, though its status can no longer be asked for.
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
    const auto active =
        std::count_if(jobs.begin(), jobs.end(), [](const auto& job) { return isActive(job.second.phase); });
    if (static_cast<std::size_t>(active) >= kMaxActiveJobs) return Failure{std::string(kTooManyActiveJobsMessage)};
    auto left = tables.sources.find(std::string(leftSourceId));
    if (left == tables.sources.end()) return Failure{std::string(kLeftExpiredMessage)};
    auto right = tables.sources.find(std::string(rightSourceId));
    if (right == tables.sources.end()) return Failure{std::string(kRightExpiredMessage)};
    if (auto size = checkPairSize(left->second.size, right->second.size); !size) return size.failure();
    JobRecord job;
    // Built before the next line moves `jobId` and `job` away. The request takes the record's
    // cancel flag, which is how a later cancelJob reaches the worker.
    JobRequest request{jobId, left->second, right->second, ignoreWhitespace, job.cancelFlag};
    jobs.emplace(std::move(jobId), std::move(job));
    return request;
  });
}

Result<JobRecord> NativeEngineState::job(std::string_view jobId) const {
  return withTables<JobRecord>([&](Tables& tables) -> Result<JobRecord> {
    auto it = tables.jobs.find(std::string(jobId));
    if (it == tables.jobs.end()) return Failure{std::string(kJobNotFoundMessage)};
    return it->second;
  });
}

// The optional is empty when the job is gone or `change` answers false; otherwise it holds a copy
// of the changed record. `change` runs under the lock, and if it throws, the state is poisoned.
// Answering false does not undo what it has already written.
Result<std::optional<JobRecord>> NativeEngineState::changeJob(std::string_view jobId,
                                                              const std::function<bool(JobRecord&)>& change) {
  return withTables<std::optional<JobRecord>>([&](Tables& tables) -> Result<std::optional<JobRecord>> {
    auto it = tables.jobs.find(std::string(jobId));
    if (it == tables.jobs.end() || !change(it->second)) return std::optional<JobRecord>();
    return std::optional<JobRecord>(it->second);
  });
}

Status NativeEngineState::cancelJob(std::string_view jobId) {
  return withTables<Unit>([&](Tables& tables) -> Status {
    auto it = tables.jobs.find(std::string(jobId));
    if (it == tables.jobs.end()) return Failure{std::string(kJobNotFoundMessage)};
    it->second.cancelFlag->store(true);
    return success();
  });
}

// Releasing an unknown job succeeds, so repeating the call does no harm. An active job is told to
// stop and forgotten at once; when its worker comes to publish, it finds no record and the session
// is dropped.
Status NativeEngineState::releaseJob(std::string_view jobId) {
  return withTables<Unit>([&](Tables& tables) -> Status {
    auto it = tables.jobs.find(std::string(jobId));
    if (it == tables.jobs.end()) return success();
    if (isActive(it->second.phase)) it->second.cancelFlag->store(true);
    tables.jobs.erase(it);
    return success();
  });
}

// One polling step: false means that the worker is still active and the caller should try again,
// true that nothing is left. The flag is raised under the lock publishSession uses, so a job
// either sees it and ends cancelled, or has already published, and then its session is removed
// here.
Result<bool> NativeEngineState::abandonJobStep(std::string_view jobId) {
  SharedSession removed;  // freed after the lock
  return withTables<bool>([&](Tables& tables) -> Result<bool> {
    auto it = tables.jobs.find(std::string(jobId));
    if (it == tables.jobs.end()) return true;
    it->second.cancelFlag->store(true);
    if (isActive(it->second.phase)) return false;
    if (it->second.sessionId) removed = takeSession(tables, *it->second.sessionId);
    tables.jobs.erase(it);
    return true;
  });
}

void NativeEngineState::cancelAllJobs() noexcept {
  // Even a poisoned state's flags are plain atomics: stopping the workers is
  // what matters at shutdown.
  try {
    // Takes the Guard directly, as withTables would refuse a poisoned state. The catch keeps a
    // failing lock from ending the process through noexcept.
    Guard guard(*this);
    for (auto& [id, job] : guard.tables().jobs) job.cancelFlag->store(true);
  } catch (...) {
  }
}

Result<std::optional<JobRecord>> NativeEngineState::publishSession(std::string_view jobId, SharedSession session) {
  // Evicted sessions are freed after the lock is released: a gigabyte takes a while.
  std::vector<SharedSession> evicted;
  std::string sessionId = makeId("session");
  return withTables<std::optional<JobRecord>>([&](Tables& tables) -> Result<std::optional<JobRecord>> {
    auto it = tables.jobs.find(std::string(jobId));
    // An empty answer means that the job was released or has already ended; the session is then
    // not stored.
    if (it == tables.jobs.end() || !isActive(it->second.phase)) return std::optional<JobRecord>();
    JobRecord& job = it->second;
    // Checked under the same lock that cancelJob takes, so a cancel that came first wins and one
    // that comes later cannot undo the publication.
    if (job.cancelFlag->load()) {
      markCancelled(job);
      return std::optional<JobRecord>(job);
    }
    // Room for the new session is made beforehand: with a limit of 3 and 3 stored, one is evicted,
    // leaving 2 before the insertion. The oldest published goes first; reading a session does not
    // renew its place.
    evicted.reserve(tables.sessionOrder.size());
    while (tables.sessionOrder.size() > kMaxSessions - 1)
      evicted.push_back(takeSession(tables, tables.sessionOrder.front()));
    tables.sessions.emplace(sessionId, std::move(session));
    tables.sessionOrder.push_back(sessionId);
    job.phase = JobPhase::Completed;
    job.progress = 100;
    job.stage = "completed";
    // The id may be moved only now, after the map and the order list have taken their copies.
    job.sessionId = std::move(sessionId);
    job.error.reset();
    return std::optional<JobRecord>(job);
  });
}

// The returned handle shares the session, so a reader can finish with it after it has been
// released or evicted.
Result<SharedSession> NativeEngineState::findSession(std::string_view sessionId) const {
  return withTables<SharedSession>([&](Tables& tables) -> Result<SharedSession> {
    auto it = tables.sessions.find(std::string(sessionId));
    if (it == tables.sessions.end()) return Failure{std::string(kSessionExpiredMessage)};
    return it->second;
  });
}

Status NativeEngineState::releaseSession(std::string_view sessionId) {
  SharedSession removed;  // freed after the lock
  return withTables<Unit>([&](Tables& tables) -> Status {
    removed = takeSession(tables, std::string(sessionId));
    return success();
  });
}

// Listed from the oldest publication to the newest, the order in which they would be evicted.
Result<std::vector<std::string>> NativeEngineState::sessionIds() const {
  return withTables<std::vector<std::string>>([&](Tables& tables) -> Result<std::vector<std::string>> {
    return std::vector<std::string>(tables.sessionOrder.begin(), tables.sessionOrder.end());
  });
}

}  // namespace velmaris
