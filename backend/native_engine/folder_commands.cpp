/*
 * Serves the page's folder comparison commands over one shared FolderComparisons. Two folder
 * tokens become a job id; the page polls that job until its status carries a session id, then
 * reads the summary, pages of entries and single file pairs from that session. The comparison runs
 * on the table's pool and opening a pair is registered as blocking work, while the other handlers
 * only look things up or set flags. An entry is named by its index in the session, which stays the
 * same whatever filter the page applies.
 */
#include "folder_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "base/system_error_text.h"
#include "source_registry.h"
#include "text_decoding.h"

namespace velmaris {
namespace {

constexpr std::string_view kJobStartPrefix = "フォルダ比較を開始できませんでした: ";
constexpr std::string_view kOpenPairFailure = "ファイルを開けませんでした";

// `index` is the position in the session's whole entry list, not in the filtered page, so the page
// can hand it back to native_open_folder_pair as it is. A side without a size becomes null.
Json entryObject(const FolderEntry& entry, std::uint32_t index) {
  Json object = Json::object();
  object["index"] = index;
  object["name"] = entry.name;
  object["status"] = std::string(folderStatusName(entry.status));
  object["leftSize"] = valueOrNull(entry.leftSize);
  object["rightSize"] = valueOrNull(entry.rightSize);
  return object;
}

Json summaryObject(const FolderComparisonSession& session, std::string_view sessionId) {
  Json skips = Json::array();
  // Only the list is cut, the count below is not: with 6000 skips the page gets 5000 items and a
  // skippedCount of 6000.
  for (std::size_t i = 0; i < session.skips.size() && i < kMaxSummarySkips; ++i) {
    const FolderSkip& skip = session.skips[i];
    skips.push_back(Json{{"side", skip.side == FolderSide::Left ? "left" : "right"},
                         {"path", skip.path},
                         {"reason", "parse-failed"},
                         {"detail", skip.detail}});
  }
  Json answer = Json::object();
  answer["sessionId"] = std::string(sessionId);
  answer["leftName"] = session.leftName;
  answer["rightName"] = session.rightName;
  answer["entryCount"] = session.entries.size();
  answer["counts"] = Json{{"different", session.counts.different},
                          {"same", session.counts.same},
                          {"leftOnly", session.counts.leftOnly},
                          {"rightOnly", session.counts.rightOnly}};
  answer["skippedCount"] = session.skips.size();
  answer["skipped"] = std::move(skips);
  answer["elapsedMs"] = session.elapsedMs;
  return answer;
}

// The entry's file under root, reached through real folders only: a link put
// in place since the walk is not followed.
Result<std::string> fileWithin(const std::string& root, const std::string& name) {
  // For "a/b.txt" the first round wants root/a to be a folder, the second wants root/a/b.txt to be
  // a regular file, and then `at` is 8, past the 7 characters, which ends the loop.
  std::string path = root;
  std::size_t at = 0;
  while (at <= name.size()) {
    // After the last slash find gives npos, which min turns into the end of the name. Since the
    // loop also runs with `at` equal to the size, an empty name or a trailing slash yields an
    // empty segment and is refused below.
    const std::size_t slash = std::min(name.find('/', at), name.size());
    const std::string segment = name.substr(at, slash - at);
    // A ".." could climb out of root, so such segments are refused before they reach the file
    // system.
    if (segment.empty() || segment == "." || segment == "..") return Failure{std::string(kEntryNotInSessionMessage)};
    path += "/" + segment;
    struct stat info {};
    // lstat describes a link itself rather than its target, so a link is neither a folder nor a
    // regular file and fails the type check below.
    if (::lstat(path.c_str(), &info) != 0) return Failure{std::string(kOpenPairFailure) + ": " + systemErrorText(errno)};
    const bool last = slash == name.size();
    if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return Failure{std::string(kNotRegularFileMessage)};
    at = slash + 1;
  }
  return path;
}

Result<std::string> readWhole(const std::string& path, std::uint64_t limit) {
  // O_NOFOLLOW refuses a last component that has become a link after fileWithin looked at it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Failure{std::string(kOpenPairFailure) + ": " + systemErrorText(errno)};
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal came before any data was read; nothing is lost by reading again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return Failure{std::string(kOpenPairFailure) + ": " + systemErrorText(error)};
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > limit) break;  // grew since the walk; the large-text view takes it next time
  }
  ::close(fd);
  return bytes;
}

// As the page reads a folder's files: a leading UTF-8 byte-order mark dropped.
std::string pageText(std::string_view bytes) {
  std::string text = decodeText(bytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// "a/b.txt" gives "b.txt"; a name without a slash comes back whole.
std::string lastSegment(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Answers with both texts or with two registered sources. Both paths are resolved first, so a file
// missing on either side fails before anything is read or registered.
CommandResult openPair(NativeEngineState& engine, const FolderComparisonSession& session, std::uint64_t index) {
  if (index >= session.entries.size()) return Failure{std::string(kEntryNotInSessionMessage)};
  const FolderEntry& entry = session.entries[index];
  // The sizes double as a sign of presence, and this check is what allows them to be dereferenced
  // below.
  if (!entry.leftSize || !entry.rightSize) return Failure{std::string(kEntryNotPairedMessage)};
  auto left = fileWithin(session.leftRoot, entry.name);
  if (!left) return left.failure();
  auto right = fileWithin(session.rightRoot, entry.name);
  if (!right) return right.failure();
  // File names can be any bytes on disk. The repaired form is for the answer only; the paths above
  // are built from the name as walked.
  const std::string filename = repairUtf8(lastSegment(entry.name));
  // The larger side decides for both, so the two never open in different views: 1 MiB against 30
  // MiB goes to the large view, exactly 20 MiB on both sides is still text.
  if (std::max(*entry.leftSize, *entry.rightSize) <= kMaxPagePairFileBytes) {
    auto leftBytes = readWhole(*left, kMaxPagePairFileBytes);
    if (!leftBytes) return leftBytes.failure();
    auto rightBytes = readWhole(*right, kMaxPagePairFileBytes);
    if (!rightBytes) return rightBytes.failure();
    // One binary side is enough to refuse the pair.
    if (looksBinary(*leftBytes) || looksBinary(*rightBytes))
      return Failure{filename + " はバイナリファイルのためテキスト比較できません"};
    return Json{{"kind", "text"},
                {"name", repairUtf8(entry.name)},
                {"left", Json{{"filename", filename}, {"content", pageText(*leftBytes)}}},
                {"right", Json{{"filename", filename}, {"content", pageText(*rightBytes)}}}};
  }
  // The sources are registered as a unit. If the right one fails, the left one is released,
  // because the page never learns its id and could not release it.
  auto leftSource = registerSource(engine, *left);
  if (!leftSource) return leftSource.failure();
  auto rightSource = registerSource(engine, *right);
  if (!rightSource) {
    (void)engine.releaseSource(leftSource->sourceId);
    return rightSource.failure();
  }
  return Json{{"kind", "large"}, {"name", repairUtf8(entry.name)}, {"left", sourceAnswer(*leftSource)}, {"right", sourceAnswer(*rightSource)}};
}

}  // namespace

// Each handler holds its own copy of `shared`, so jobs and sessions live as long as any handler or
// job needs them. The engine is captured by reference and must outlive the handlers.
void registerFolderComparisonCommands(CommandTable& table, NativeEngineState& engine,
                                      std::shared_ptr<FolderComparisons> shared, FolderRootResolver roots) {
  // The handlers and the jobs share the table; the pool joins the jobs before
  // the handlers (and with them the table) go.
  table.pool().atShutdown([shared] { shared->cancelAll(); });

  table.add("native_start_folder_comparison", [&table, shared, roots](const CommandArgs& args) -> CommandResult {
    const auto left = roots(args.string("leftToken"));
    const auto right = roots(args.string("rightToken"));
    // Both tokens must resolve before a job is admitted, so a refusal here leaves no record
    // behind.
    if (!left || !right) return Failure{std::string(kFolderNotGrantedMessage)};
    auto request = shared->admit(left->string(), right->string());
    if (!request) return request.failure();
    // The job is admitted before the pool gets it. If the pool throws, the record would stay
    // queued and keep one of the two active places, so it is released again. The job takes a copy
    // of the request, which is local to this handler.
    try {
      table.pool().run([shared, job = *request] { runFolderComparisonJob(*shared, job); });
    } catch (const std::exception& e) {
      shared->release(request->jobId);
      return Failure{std::string(kJobStartPrefix) + e.what()};
    }
    return Json{{"jobId", request->jobId}};
  });

  table.add("native_get_folder_job_status", [shared](const CommandArgs& args) -> CommandResult {
    const std::string jobId = args.string("jobId");
    // This is a copy taken under the lock, so phase, stage and counts belong to the same moment.
    auto job = shared->job(jobId);
    if (!job) return job.failure();
    return folderJobStatusObject(jobId, *job);
  });

  // Only raises the job's flag. The phase changes once the worker has noticed, so the page keeps
  // polling until then.
  table.add("native_cancel_folder_job", [shared](const CommandArgs& args) -> CommandResult {
    auto cancelled = shared->cancel(args.string("jobId"));
    if (!cancelled) return cancelled.failure();
    return Json(nullptr);
  });

  // An unknown id is no error, so releasing twice does no harm.
  table.add("native_release_folder_job", [shared](const CommandArgs& args) -> CommandResult {
    shared->release(args.string("jobId"));
    return Json(nullptr);
  });

  table.add("native_get_folder_summary", [shared](const CommandArgs& args) -> CommandResult {
    const std::string sessionId = args.string("sessionId");
    // The shared pointer keeps the session alive while the answer is built, even if it is evicted
    // or released meanwhile.
    auto session = shared->session(sessionId);
    if (!session) return session.failure();
    return summaryObject(**session, sessionId);
  });

  table.add("native_get_folder_entries", [shared](const CommandArgs& args) -> CommandResult {
    const std::string sessionId = args.string("sessionId");
    // folderFilterNamed has to know each name listed here, since its result is dereferenced below
    // without a check.
    const auto filter = folderFilterNamed(args.oneOf("filter", {"all", "different", "left-only", "right-only", "same", "changed"}));
    const std::string query = args.raw("query") ? args.string("query") : std::string();
    // A missing limit means 200, 0 becomes 1 and 5000 becomes 2000. The lower bound makes each
    // page advance while there is more to show.
    const std::uint64_t start = args.u64("start");
    const std::uint32_t limit =
        std::clamp<std::uint32_t>(args.optionalU32("limit").value_or(kDefaultFolderPageEntries), 1, kMaxFolderPageEntries);
    auto session = shared->session(sessionId);
    if (!session) return session.failure();
    const auto& entries = (*session)->entries;
    const std::vector<std::uint32_t> selected = selectEntries(entries, *filter, query);
    const std::uint64_t total = selected.size();
    // With 450 selected and a limit of 200, start 400 gives rows 400 to 449 and hasMore false;
    // start 900 is pulled back to 450 and gives an empty page.
    const std::uint64_t from = std::min(start, total);
    const std::uint64_t end = std::min(total, from + limit);
    Json rows = Json::array();
    for (std::uint64_t i = from; i < end; ++i) rows.push_back(entryObject(entries[selected[i]], selected[i]));
    // Entries come in status order, identical files last: the changed ones are the selection's first `changed`.
    const auto changed = std::count_if(selected.begin(), selected.end(),
                                       [&](std::uint32_t i) { return entries[i].status != FolderEntryStatus::Same; });
    return Json{{"start", from},   {"end", end}, {"total", total}, {"changed", changed},
                {"entries", std::move(rows)}, {"hasMore", end < total}};
  });

  // The arguments are read when the command arrives, the files when the returned work runs. That
  // work therefore owns copies of the id and index instead of referring to args.
  table.addBlocking("native_open_folder_pair", BlockingFailure{std::string(kOpenPairFailure), std::nullopt},
                    [&engine, shared](const CommandArgs& args) -> CommandTable::BlockingWork {
                      const std::string sessionId = args.string("sessionId");
                      const std::uint64_t index = args.u64("index");
                      return [&engine, shared, sessionId, index]() -> CommandResult {
                        // Looked up when the work runs, so a session released in the meantime is
                        // reported as expired. Once found, it is held until openPair returns.
                        auto session = shared->session(sessionId);
                        if (!session) return session.failure();
                        return openPair(engine, **session, index);
                      };
                    });

  table.add("native_release_folder_session", [shared](const CommandArgs& args) -> CommandResult {
    shared->releaseSession(args.string("sessionId"));
    return Json(nullptr);
  });
}

}  // namespace velmaris
