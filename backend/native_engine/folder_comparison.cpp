/*
 * Compares two folder trees and keeps the jobs and results of such comparisons. A job is admitted,
 * run by runFolderComparisonJob through compareFolderTrees, and ended by publish or fail; a
 * published result becomes a session with its own id, which outlives the job's record. One mutex
 * guards the jobs, the sessions and their order. The cancel flag is an atomic shared by record and
 * request, so a worker polls it without the lock and still sees it after the record is gone.
 */
#include "folder_comparison.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>

#include "base/ids.h"
#include "comparison_job.h"
#include "folder_walk.h"
#include "parallel_ranges.h"

namespace velmaris {
namespace {

// Progress is stored about this many times over a run: often enough for a
// moving bar, rarely enough that the lock is never contended.
constexpr std::uint64_t kProgressSteps = 200;

// "/data/left" gives "left". "/data/left/" has an empty last component, so the parent path
// supplies "left". "/" yields no name either way and is shown as it is.
std::string displayName(const std::string& root) {
  std::filesystem::path path(root);
  std::string name = path.filename().string();
  if (name.empty()) name = path.parent_path().filename().string();
  return name.empty() ? root : name;
}

// The caller holds the mutex. Session id and error are cleared so that a cancelled job carries
// neither.
void markCancelled(FolderJobRecord& job) {
  job.phase = JobPhase::Cancelled;
  job.stage = "cancelled";
  job.sessionId.reset();
  job.error.reset();
}

}  // namespace

std::string folderProgressMessage(std::uint64_t done, std::uint64_t total) {
  return std::to_string(done) + " / " + std::to_string(total) + " ファイル";
}

Json folderJobStatusObject(std::string_view jobId, const FolderJobRecord& job) {
  Json status = Json::object();
  status["jobId"] = std::string(jobId);
  status["phase"] = std::string(jobPhaseName(job.phase));
  status["stage"] = job.stage;
  status["done"] = job.done;
  status["total"] = job.total;
  // The stage decides, not the phase. fail leaves the stage alone, so a job that failed while
  // comparing still shows its last counts.
  status["message"] = job.stage == "comparing" ? Json(folderProgressMessage(job.done, job.total)) : Json(nullptr);
  status["sessionId"] = valueOrNull(job.sessionId);
  status["error"] = valueOrNull(job.error);
  return status;
}

Result<FolderJobRequest> FolderComparisons::admit(std::string leftRoot, std::string rightRoot) {
  std::lock_guard lock(mutex_);
  std::size_t active = 0;
  // Counted before anything is removed, so a refused request changes nothing.
  for (const auto& [id, job] : jobs_) active += isActive(job.phase) ? 1 : 0;
  if (active >= kMaxActiveFolderJobs) return Failure{std::string(kTooManyFolderJobsMessage)};
  // Makes room for one more record by dropping ended jobs in id order and stepping over active
  // ones. At 16 records one goes and the new job is the 16th again; with fewer than two active
  // here, there is always an ended one to drop.
  for (auto it = jobs_.begin(); it != jobs_.end() && jobs_.size() >= kMaxFolderJobs;)
    it = isActive(it->second.phase) ? std::next(it) : jobs_.erase(it);
  FolderJobRecord job;
  // The request shares the record's cancel flag, which is how cancel reaches the worker. It has to
  // be built before the record is moved into the map, as the move empties job.cancel.
  FolderJobRequest request{makeId("folder-job"), std::move(leftRoot), std::move(rightRoot), job.cancel};
  jobs_.emplace(request.jobId, std::move(job));
  return request;
}

Result<FolderJobRecord> FolderComparisons::job(std::string_view jobId) const {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it == jobs_.end()) return Failure{std::string(kFolderJobNotFoundMessage)};
  return it->second;
}

// `change` runs under the mutex, so it must not call back into this object, which would deadlock.
// Late reports for a removed or ended job are dropped, so they cannot overwrite its final state.
void FolderComparisons::changeJob(std::string_view jobId, const std::function<void(FolderJobRecord&)>& change) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it != jobs_.end() && isActive(it->second.phase)) change(it->second);
}

Status FolderComparisons::cancel(std::string_view jobId) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it == jobs_.end()) return Failure{std::string(kFolderJobNotFoundMessage)};
  // The record turns to cancelled only when the worker ends, in publish or fail. On a job that has
  // already ended the flag has no effect.
  it->second.cancel->store(true);
  return success();
}

void FolderComparisons::release(std::string_view jobId) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it == jobs_.end()) return;
  // The worker still holds the flag through its request, so it stops even though the record goes.
  // Its later publish or fail finds no job and does nothing.
  it->second.cancel->store(true);
  jobs_.erase(it);
}

void FolderComparisons::cancelAll() {
  std::lock_guard lock(mutex_);
  for (auto& [id, job] : jobs_) job.cancel->store(true);
}

void FolderComparisons::publish(std::string_view jobId, SharedFolderSession session) {
  // Locals are destroyed in reverse order, so this must stand above the guard. Freeing a session
  // with very many entries would otherwise hold up other calls.
  std::vector<SharedFolderSession> evicted;  // freed after the lock
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it == jobs_.end() || !isActive(it->second.phase)) return;
  FolderJobRecord& job = it->second;
  // cancel sets the flag under the same mutex, so a cancel that came first wins over a finished
  // result, and the session is dropped.
  if (job.cancel->load()) {
    markCancelled(job);
    return;
  }
  // With four sessions kept, a fifth pushes out the oldest. A handler still reading it holds its
  // own pointer and is not disturbed.
  while (sessionOrder_.size() >= kMaxFolderSessions) {
    if (auto old = sessions_.find(sessionOrder_.front()); old != sessions_.end()) {
      evicted.push_back(std::move(old->second));
      sessions_.erase(old);
    }
    sessionOrder_.pop_front();
  }
  std::string sessionId = makeId("folder-session");
  sessions_.emplace(sessionId, std::move(session));
  sessionOrder_.push_back(sessionId);
  job.phase = JobPhase::Completed;
  job.stage = "completed";
  job.done = job.total;
  job.sessionId = std::move(sessionId);
  job.error.reset();
}

void FolderComparisons::fail(std::string_view jobId, std::string message) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it == jobs_.end() || !isActive(it->second.phase)) return;
  // A cancelled comparison also arrives here as a failure; the flag tells it from a real one.
  if (it->second.cancel->load()) {
    markCancelled(it->second);
    return;
  }
  it->second.phase = JobPhase::Failed;
  it->second.error = std::move(message);
}

Result<SharedFolderSession> FolderComparisons::session(std::string_view sessionId) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return Failure{std::string(kFolderSessionExpiredMessage)};
  return it->second;
}

void FolderComparisons::releaseSession(std::string_view sessionId) {
  SharedFolderSession removed;  // freed after the lock
  std::lock_guard lock(mutex_);
  if (auto it = sessions_.find(sessionId); it != sessions_.end()) {
    removed = std::move(it->second);
    sessions_.erase(it);
  }
  // The id must leave the order too, or it would take up one of the four places and push out a
  // live session early.
  std::erase(sessionOrder_, std::string(sessionId));
}

Result<FolderComparisonSession> compareFolderTrees(
    const std::string& leftRoot, const std::string& rightRoot, const std::atomic<bool>& cancelled,
    const std::function<void(std::string_view, std::uint64_t, std::uint64_t)>& progress, std::size_t threads) {
  const auto startedAt = std::chrono::steady_clock::now();
  progress("walking", 0, 0);
  // Both trees at once: listing is mostly waiting on the file system.
  std::optional<Result<WalkedTree>> walked[2];
  // Each part writes only its own slot, so the two walks need no lock.
  runParts(2, [&](std::size_t k) {
    walked[k] = walkTree(k == 0 ? leftRoot : rightRoot, k == 0 ? FolderSide::Left : FolderSide::Right, cancelled);
  });
  // When both walks fail, the left side's message is the one returned.
  for (auto& side : walked)
    if (!*side) return side->failure();
  // The pairs are read against these two listings until the last one is settled, so neither may be
  // changed or reordered before then.
  WalkedTree& left = walked[0]->value();
  WalkedTree& right = walked[1]->value();
  const std::vector<FolderPair> pairs = pairSortedListings(left.files, right.files);
  const std::uint64_t total = pairs.size();
  progress("comparing", 0, total);

  // Every pair is settled into its own slot, so the outcome does not depend on
  // which thread took it.
  std::vector<std::optional<FolderEntry>> settled(pairs.size());
  std::vector<std::vector<FolderSkip>> readSkips(pairs.size());
  // `cursor` hands out each index once. `done` counts finished pairs separately, because they
  // finish out of order.
  std::atomic<std::size_t> cursor{0};
  std::atomic<std::uint64_t> done{0};
  // 100,000 pairs report at every 500th. Below 200 the division gives 0, which is raised to 1
  // because it is used as a divisor.
  const std::uint64_t step = std::max<std::uint64_t>(1, total / kProgressSteps);
  const std::string leftBase = leftRoot + "/", rightBase = rightRoot + "/";
  auto settle = [&](std::size_t i) {
    const FolderPair& pair = pairs[i];
    std::string detail;
    const std::string name(pair.name);
    std::optional<ContentVerdict> verdict;
    bool leftReadable = true, rightReadable = true;
    if (needsContentCheck(pair, left.files, right.files)) {
      verdict = compareContents(leftBase + name, rightBase + name, cancelled, detail);
      if (verdict == ContentVerdict::LeftUnreadable) readSkips[i].push_back({name, FolderSide::Left, detail});
      // The right file is opened only once the left one was; check it on its own.
      if (verdict == ContentVerdict::LeftUnreadable && !fileReadable(rightBase + name, detail)) {
        // leftReadable stays true here, as the verdict already says that the left file could not
        // be read.
        rightReadable = false;
        readSkips[i].push_back({name, FolderSide::Right, detail});
      }
      if (verdict == ContentVerdict::RightUnreadable) readSkips[i].push_back({name, FolderSide::Right, detail});
    } else {
      // Nothing needs the bytes, but a file that cannot be read is a skip, as on the page.
      if (pair.left && !(leftReadable = fileReadable(leftBase + name, detail)))
        readSkips[i].push_back({name, FolderSide::Left, detail});
      // A side the pair lacks is not opened, and its flag stays true.
      if (pair.right && !(rightReadable = fileReadable(rightBase + name, detail)))
        readSkips[i].push_back({name, FolderSide::Right, detail});
    }
    settled[i] = entryOfPair(pair, left.files, right.files, verdict, leftReadable, rightReadable);
    const std::uint64_t now = done.fetch_add(1) + 1;
    // Several threads may call this at once, and a smaller count can arrive after a larger one, so
    // `progress` has to be callable concurrently.
    if (now % step == 0) progress("comparing", now, total);
  };
  // Never more parts than pairs: 3 pairs with 8 threads use 3. With no pairs the inner max keeps
  // the upper bound at 1, as clamp needs it no lower than the lower one.
  const std::size_t parts = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, pairs.size()));
  runParts(parts, [&](std::size_t) {
    // The flag is looked at before each new index. Relaxed order is enough, as it only asks the
    // loop to stop and passes no data.
    for (std::size_t i; !cancelled.load(std::memory_order_relaxed) && (i = cursor.fetch_add(1)) < pairs.size();) settle(i);
  });
  // After a cancellation some slots may never have been settled, so no session is built from them.
  if (cancelled.load()) return Failure{std::string(kFolderWalkCancelledMessage)};

  FolderComparisonSession session;
  session.leftRoot = leftRoot;
  session.rightRoot = rightRoot;
  session.leftName = displayName(leftRoot);
  session.rightName = displayName(rightRoot);
  session.entries.reserve(pairs.size());
  for (auto& entry : settled)
    if (entry) session.entries.push_back(std::move(*entry));
  // This order is final: the indexes given to the page and the command line's stop at the first
  // identical file both rely on it.
  orderEntries(session.entries);
  std::vector<FolderSkip> skips = std::move(left.skips);
  skips.insert(skips.end(), right.skips.begin(), right.skips.end());
  for (auto& found : readSkips) skips.insert(skips.end(), found.begin(), found.end());
  // Skips from the walks and from reading come in separate lists. Being stable, the sort keeps a
  // walk's skip ahead of a reading one for the same side and path.
  std::stable_sort(skips.begin(), skips.end(), [](const FolderSkip& a, const FolderSkip& b) {
    return a.side != b.side ? a.side < b.side : a.path < b.path;
  });
  session.skips = std::move(skips);
  session.counts = countEntries(session.entries);
  session.elapsedMs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt).count());
  // The last regular report may fall short: with 1003 pairs and a step of 5 it says 1000.
  progress("comparing", total, total);
  return session;
}

void runFolderComparisonJob(FolderComparisons& comparisons, const FolderJobRequest& request, std::size_t threads) noexcept {
  // Counts this worker for as long as the function runs, whichever way it is left.
  struct Running {
    std::atomic<std::size_t>& count;
    explicit Running(std::atomic<std::size_t>& c) : count(c) { ++count; }
    ~Running() { --count; }
  } running(comparisons.runningCounter());
  // An exception leaving a noexcept function ends the process, so both handlers below turn it into
  // a failed job.
  try {
    comparisons.changeJob(request.jobId, [](FolderJobRecord& job) {
      job.phase = JobPhase::Running;
      job.stage = "walking";
    });
    auto result = compareFolderTrees(
        request.leftRoot, request.rightRoot, *request.cancel,
        [&](std::string_view stage, std::uint64_t done, std::uint64_t total) {
          // Zero done marks the report made on entering a stage. The hook runs outside the mutex,
          // so a test can hold a job here and still use the table; being read without a lock, it
          // must be set before jobs start.
          if (done == 0 && comparisons.stageHook()) comparisons.stageHook()(stage);
          comparisons.changeJob(request.jobId, [&](FolderJobRecord& job) {
            job.stage = std::string(stage);
            job.done = done;
            job.total = total;
          });
        },
        threads);
    if (!result) return comparisons.fail(request.jobId, result.error());
    // From here on the session is const, which lets handlers read it without the mutex.
    comparisons.publish(request.jobId, std::make_shared<const FolderComparisonSession>(std::move(*result)));
  } catch (const std::exception& e) {
    comparisons.fail(request.jobId, std::string(kFolderCompareFailedPrefix) + e.what());
  } catch (...) {
    comparisons.fail(request.jobId, std::string(kFolderCompareFailedPrefix) + "不明なエラー");
  }
}

}  // namespace velmaris
