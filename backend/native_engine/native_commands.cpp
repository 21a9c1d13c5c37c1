/*
 * Connects the page's native_* commands to the engine state and the session functions. A handler
 * reads its arguments, looks up a source, job or session by id, and answers with JSON or a
 * Failure. Comparisons and searches run on the command table's pool, while quick lookups answer
 * straight from the handler. A finished comparison is stored in the state under a session id,
 * which the paging, change and search commands then need. Running searches are tracked here under
 * their own ids, so that a later command or the shutdown hook can raise their cancel flags.
 */
#include "native_commands.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <exception>
#include <limits>
#include <memory>
#include <thread>

#include "comparison_job.h"
#include "comparison_session.h"
#include "session_paging.h"
#include "session_search.h"
#include "source_registry.h"

namespace velmaris {
namespace {

constexpr std::string_view kRegisterFailure = "ファイルを登録できませんでした";
constexpr std::string_view kAbandonWaitFailure = "比較ジョブの解放待機に失敗しました";
constexpr std::string_view kJobStartPrefix = "比較ジョブを開始できませんでした: ";
// How long native_abandon_job sleeps between two looks at the job, and so about how late it may
// notice that the worker has stopped.
constexpr auto kAbandonPollInterval = std::chrono::milliseconds(10);

// A search call scans for at most this long and then answers where it
// stopped; the page decides whether to go on.
constexpr std::uint64_t kDefaultSearchBudgetMs = 1500;
constexpr std::uint64_t kMaxSearchBudgetMs = 10000;
// Each running search holds a thread and a reference to its session.
constexpr std::size_t kMaxRunningSearches = 8;
constexpr std::size_t kMaxSearchIdLength = 64;
// The text spells out the limit of 8, so it has to change together with kMaxRunningSearches.
constexpr std::string_view kTooManySearchesMessage = "同時に実行できる検索は8件までです";
constexpr std::string_view kSearchIdInUseMessage = "同じ検索IDの検索が実行中です";
constexpr std::string_view kSearchFailure = "検索に失敗しました";
constexpr std::string_view kSearchStartPrefix = "検索を開始できませんでした: ";

// The cancel flags of running searches, by the id the page gave them.
class RunningSearches {
 public:
  // Answers null and fills `problem` when the search may not start. The lookup and the insertion
  // share one lock, so two calls with the same id cannot both succeed. The id is checked before
  // the limit: a repeated id is reported as in use even when all places are taken.
  std::shared_ptr<std::atomic<bool>> add(const std::string& id, std::string& problem) {
    std::lock_guard lock(mutex_);
    if (flags_.contains(id)) {
      problem = kSearchIdInUseMessage;
      return nullptr;
    }
    if (flags_.size() >= kMaxRunningSearches) {
      problem = kTooManySearchesMessage;
      return nullptr;
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    flags_.emplace(id, flag);
    return flag;
  }
  // Frees the id and its place for the next search. The worker keeps its own pointer to the flag,
  // so erasing the entry does not take the flag away from it.
  void remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    flags_.erase(id);
  }
  // An unknown id is ignored, because a search may end just before its cancel request arrives.
  void cancel(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (auto it = flags_.find(id); it != flags_.end()) it->second->store(true);
  }
  void cancelAll() {
    std::lock_guard lock(mutex_);
    for (auto& [id, flag] : flags_) flag->store(true);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> flags_;
};

// What the handlers share. Jobs run on the table's pool; when the table goes
// away they are told to stop before the pool joins them, while the state and
// the sink still exist.
struct Engine {
  Engine(NativeEngineState& s, EventSink& e, NativeDialogs& d, BlockingPool& p)
      : state(s), events(e), dialogs(d), pool(p) {}
  // The engine owns none of these four, so they must outlive every handler and pool task that
  // reaches them through it.
  NativeEngineState& state;
  EventSink& events;
  NativeDialogs& dialogs;
  BlockingPool& pool;
  RunningSearches searches;
};

Result<SharedSession> findSession(const NativeEngineState& state, std::string_view sessionId) {
  return state.findSession(sessionId);
}

// Whatever oneOf lets through besides "split" becomes Unified, so a third layout would need its
// own case here as well as in the list.
Layout layoutArg(const CommandArgs& args) {
  return args.oneOf("layout", {"split", "unified"}) == "split" ? Layout::Split : Layout::Unified;
}

// The start position of a change lookup, or nullopt when there is none. Whole-valued floats are
// accepted, so 3.0 gives 3 while 3.5 throws.
std::optional<std::int64_t> fromIndexArg(const CommandArgs& args) {
  const Json* value = args.raw("fromIndex");
  if (value == nullptr) return std::nullopt;
  // Tested before the signed case, since the JSON library also counts unsigned numbers as
  // integers. A value too large for the signed type is clamped: 18446744073709551615 becomes
  // 9223372036854775807 instead of wrapping to -1.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // The range test must come first, because casting a double that does not fit in 64 bits is
    // undefined. NaN fails it too. Up to 9.0e15, just below 2^53, a double holds whole numbers
    // exactly, so the cast and back compares equal only for a whole number.
    if (d >= -9.0e15 && d <= 9.0e15 && static_cast<double>(static_cast<std::int64_t>(d)) == d)
      return static_cast<std::int64_t>(d);
  }
  throw ArgumentError("fromIndex", "整数またはnullが必要です");
}

std::string searchIdArg(const CommandArgs& args) {
  std::string id = args.string("searchId");
  // The empty id needs its own test, since all_of is true for an empty range. As only ASCII
  // characters pass, the byte count equals the character count: "tab-1_a" is accepted, "tab 1"
  // fails on the space.
  const bool valid = !id.empty() && id.size() <= kMaxSearchIdLength &&
                     std::all_of(id.begin(), id.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
                     });
  // The message repeats the limit of 64 from kMaxSearchIdLength, so both must change together.
  if (!valid) throw ArgumentError("searchId", "英数字・ハイフン・下線の1〜64文字が必要です");
  return id;
}

// Shared by both ends of a search range; the error carries `key` so that the page learns which one
// was wrong. Floats follow the same rule as in fromIndexArg: 12.0 gives 12, 12.5 throws.
std::optional<std::int64_t> optionalIndexArg(const CommandArgs& args, std::string_view key) {
  const Json* value = args.raw(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (d >= -9.0e15 && d <= 9.0e15 && static_cast<double>(static_cast<std::int64_t>(d)) == d)
      return static_cast<std::int64_t>(d);
  }
  throw ArgumentError(std::string(key), "整数またはnullが必要です");
}

// A cancel only renames a paused scan. If the scan found a match or reached the end before it
// noticed the flag, that result stands: Found with `cancelled` true still answers "found".
Json searchAnswer(const SearchOutcome& outcome, bool cancelled) {
  Json answer = Json::object();
  const char* status = cancelled && outcome.status == SearchStatus::Paused ? "cancelled"
                       : outcome.status == SearchStatus::Found            ? "found"
                       : outcome.status == SearchStatus::Paused           ? "paused"
                                                                          : "end";
  answer["status"] = status;
  answer["index"] = valueOrNull(outcome.index);
  answer["count"] = outcome.count;
  answer["resumeIndex"] = valueOrNull(outcome.resumeFrom);
  return answer;
}

// For commands that have nothing to return: success becomes JSON null, and a failure passes
// through unchanged.
CommandResult nullOr(const Status& status) {
  if (!status) return status.failure();
  return Json(nullptr);
}

}  // namespace

void registerNativeEngineCommands(CommandTable& table, NativeEngineState& engineState, EventSink& eventSink,
                                  NativeDialogs& nativeDialogs) {
  auto engine = std::make_shared<Engine>(engineState, eventSink, nativeDialogs, table.pool());
  // Comparisons and searches share this pool, so both need their flags raised; otherwise the join
  // would wait for a search to use up its budget.
  table.pool().atShutdown([&engineState, engine] {
    engineState.cancelAllJobs();
    engine->searches.cancelAll();
  });

  // The dialog answers on the main thread; checking the file may block (a
  // slow or network disk), so it runs on the pool.
  table.addAsync("native_pick_source", [engine, &table](const CommandArgs& args, CommandReply reply) {
    const std::string side = args.string("side");
    NativeEngineState& state = engine->state;
    // The callback may run after this handler has returned, so it holds its own copy of `reply`
    // and refers only to the state and the table, which outlive the call.
    engine->dialogs.openFile(pickTitle(side), pickFilters(), [&state, &table, reply](std::optional<std::string> path) {
      // Closing the dialog without a choice is no error: the page gets null.
      if (!path) return reply(Json(nullptr));
      table.runBlocking(reply, BlockingFailure{std::string(kRegisterFailure), std::nullopt},
                        [&state, chosen = std::move(*path)]() -> CommandResult {
                          auto source = registerSource(state, chosen);
                          if (!source) return source.failure();
                          return sourceAnswer(*source);
                        });
    });
  });

  table.add("native_release_source", [engine](const CommandArgs& args) -> CommandResult {
    return nullOr(engine->state.releaseSource(args.string("sourceId")));
  });

  table.add("native_start_comparison", [engine](const CommandArgs& args) -> CommandResult {
    const std::string left = args.string("leftSourceId"), right = args.string("rightSourceId");
    const bool ignoreWhitespace = args.boolean("ignoreWhitespace");
    // Admission already puts the job into the table, so from here on each way out must either
    // start a worker or release the job again.
    auto request = engine->state.admitJob(left, right, ignoreWhitespace);
    if (!request) return request.failure();
    NativeEngineState& state = engine->state;
    EventSink& events = engine->events;
    try {
      // The task takes a copy of the request, because the job id is still needed below, both for
      // the release and for the answer.
      engine->pool.run([&state, &events, job = *request] { runComparisonJob(state, events, job); });
    } catch (const std::exception& e) {
      // Without a thread the job would stay queued for ever and hold one of
      // the two places.
      (void)state.releaseJob(request->jobId);
      return Failure{std::string(kJobStartPrefix) + e.what()};
    }
    // The answer goes out without waiting for the comparison; the page follows the job by this id.
    return Json{{"jobId", request->jobId}};
  });

  table.add("native_get_job_status", [engine](const CommandArgs& args) -> CommandResult {
    auto job = engine->state.job(args.string("jobId"));
    if (!job) return job.failure();
    return jobStatusObject(args.string("jobId"), *job);
  });

  table.add("native_cancel_job", [engine](const CommandArgs& args) -> CommandResult {
    // Null here means that the flag was raised, not that the worker has already stopped.
    return nullOr(engine->state.cancelJob(args.string("jobId")));
  });

  table.addBlocking("native_abandon_job", BlockingFailure{std::string(kAbandonWaitFailure), std::nullopt},
                    [engine](const CommandArgs& args) {
                      // The arguments are read in this outer step. The returned function does the
                      // waiting and owns its copy of the job id, since `args` may be gone by then.
                      NativeEngineState& state = engine->state;
                      return [&state, jobId = args.string("jobId")]() -> CommandResult {
                        // Every pass takes the state's lock afresh and sleeps without it, which
                        // lets the worker in to finish its job. A failing state ends the loop
                        // instead of being polled for ever.
                        for (;;) {
                          auto step = state.abandonJobStep(jobId);
                          if (!step) return Failure{std::string(kAbandonWaitFailure) + ": " + step.error()};
                          if (*step) return Json(nullptr);
                          std::this_thread::sleep_for(kAbandonPollInterval);
                        }
                      };
                    });

  table.add("native_release_job", [engine](const CommandArgs& args) -> CommandResult {
    // Unlike native_abandon_job this does not wait for the worker, and it leaves a session the job
    // has already published in place.
    return nullOr(engine->state.releaseJob(args.string("jobId")));
  });

  table.add("native_get_comparison_summary", [engine](const CommandArgs& args) -> CommandResult {
    const std::string sessionId = args.string("sessionId");
    auto session = findSession(engine->state, sessionId);
    if (!session) return session.failure();
    return comparisonSummary(**session, sessionId);
  });

  table.add("native_get_diff_page", [engine](const CommandArgs& args) -> CommandResult {
    const std::string sessionId = args.string("sessionId");
    const Layout layout = layoutArg(args);
    const std::uint64_t start = args.u64("start");
    const auto limit = args.optionalU32("limit");
    // Looked up after the arguments are read, so a bad argument is reported before an expired
    // session. The local handle keeps the session alive while the page is built, even if it is
    // released or evicted meanwhile.
    auto session = findSession(engine->state, sessionId);
    if (!session) return session.failure();
    return diffPage(**session, layout, start, limit);
  });

  table.add("native_find_change", [engine](const CommandArgs& args) -> CommandResult {
    const std::string sessionId = args.string("sessionId");
    const Layout layout = layoutArg(args);
    const auto from = fromIndexArg(args);
    const auto direction =
        args.oneOf("direction", {"next", "previous"}) == "next" ? SearchDirection::Next : SearchDirection::Previous;
    auto session = findSession(engine->state, sessionId);
    if (!session) return session.failure();
    // The page receives a bare row index, or null when no change lies in that direction.
    return valueOrNull(findChange(changeList(**session, layout), from, direction));
  });

  table.add("native_find_change_run", [engine](const CommandArgs& args) -> CommandResult {
    const std::string sessionId = args.string("sessionId");
    const Layout layout = layoutArg(args);
    const auto from = fromIndexArg(args);
    const auto direction =
        args.oneOf("direction", {"next", "previous"}) == "next" ? SearchDirection::Next : SearchDirection::Previous;
    auto session = findSession(engine->state, sessionId);
    if (!session) return session.failure();
    const auto run = findChangeRun(**session, layout, from, direction);
    // Same lookup as native_find_change, but for a whole run of changes, answered as an object.
    return run ? changeRunObject(*run) : Json(nullptr);
  });

  // Scans on the blocking pool, away from the window's thread, for at most
  // the budget; native_cancel_search stops it between two blocks of rows.
  table.addAsync("native_search_session", [engine](const CommandArgs& args, CommandReply reply) {
    const std::string sessionId = args.string("sessionId");
    const Layout layout = layoutArg(args);
    std::string searchId = searchIdArg(args);
    std::string query = args.string("query");
    const bool ignoreCase = args.boolean("ignoreCase");
    const bool counting = args.oneOf("mode", {"find", "count"}) == "count";
    SearchRange range;
    range.from = optionalIndexArg(args, "fromIndex");
    range.to = optionalIndexArg(args, "toIndex");
    // A missing direction means forwards; count requests may simply leave it out.
    range.direction = args.raw("direction") == nullptr || args.oneOf("direction", {"next", "previous"}) == "next"
                          ? SearchDirection::Next
                          : SearchDirection::Previous;
    const std::uint64_t budgetMs = std::clamp<std::uint64_t>(
        args.optionalU64("budgetMs").value_or(kDefaultSearchBudgetMs), 1, kMaxSearchBudgetMs);
    // This handler answers through `reply`, so refusals go there too and the plain return only
    // ends the call.
    if (query.empty()) return reply(Failure{std::string(kEmptyQueryMessage)});
    if (query.size() > kMaxSearchQueryBytes) return reply(Failure{std::string(kQueryTooLongMessage)});
    auto session = findSession(engine->state, sessionId);
    if (!session) return reply(session.failure());
    std::string problem;
    // Registered after the other checks on purpose: an earlier registration would leave the id
    // taken whenever one of them refuses the search.
    auto cancel = engine->searches.add(searchId, problem);
    if (!cancel) return reply(Failure{problem});
    // The task owns all it needs. `found` keeps the session alive if it is released during the
    // scan, and searchId is copied, not moved, because the catch below still uses it.
    auto work = [reply, engine, searchId, cancel, found = *session, layout, query = std::move(query), ignoreCase,
                 counting, range, budgetMs] {
      RunningSearches& searches = engine->searches;
      replyWithGuard(reply, kSearchFailure, [&]() -> CommandResult {
        // The id is free again before the answer goes out, however the scan ends.
        struct Unregister {
          RunningSearches& searches;
          const std::string& id;
          ~Unregister() { searches.remove(id); }
        } unregister{searches, searchId};
        // The budget starts when the worker does, so time spent queued in the pool does not
        // shorten the scan.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
        const auto keepGoing = [&] { return !cancel->load() && std::chrono::steady_clock::now() < deadline; };
        const SearchPattern pattern(query, ignoreCase);
        const SearchOutcome outcome = counting ? countMatches(*found, layout, pattern, range, keepGoing)
                                               : findMatch(*found, layout, pattern, range, keepGoing);
        // The flag is read once more after the scan. If the deadline paused it and a cancel came
        // just afterwards, the answer says "cancelled" but still carries the resume index.
        return searchAnswer(outcome, cancel->load());
      });
    };
    try {
      engine->pool.run(std::move(work));
    } catch (const std::exception& e) {
      // The task never ran, so its Unregister did not either. Without this the id would stay in
      // use and hold one of the eight places.
      engine->searches.remove(searchId);
      reply(Failure{std::string(kSearchStartPrefix) + e.what()});
    }
  });

  table.add("native_cancel_search", [engine](const CommandArgs& args) -> CommandResult {
    engine->searches.cancel(searchIdArg(args));
    return Json(nullptr);
  });

  table.add("native_release_session", [engine](const CommandArgs& args) -> CommandResult {
    // A search already running on this session carries on with its own handle; later lookups fail.
    return nullOr(engine->state.releaseSession(args.string("sessionId")));
  });
}

}  // namespace velmaris
