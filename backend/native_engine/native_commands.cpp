#include "native_commands.h"

#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <thread>

#include "comparison_job.h"
#include "comparison_session.h"
#include "session_paging.h"
#include "source_registry.h"

namespace velmaris {
namespace {

constexpr std::string_view kRegisterFailure = "ファイルを登録できませんでした";
constexpr std::string_view kAbandonWaitFailure = "比較ジョブの解放待機に失敗しました";
constexpr std::string_view kJobStartPrefix = "比較ジョブを開始できませんでした: ";
constexpr auto kAbandonPollInterval = std::chrono::milliseconds(10);

// What the handlers share. Jobs run on the table's pool; when the table goes
// away they are told to stop before the pool joins them, while the state and
// the sink still exist.
struct Engine {
  Engine(NativeEngineState& s, EventSink& e, NativeDialogs& d, BlockingPool& p)
      : state(s), events(e), dialogs(d), pool(p) {}
  NativeEngineState& state;
  EventSink& events;
  NativeDialogs& dialogs;
  BlockingPool& pool;
};

Result<SharedSession> findSession(const NativeEngineState& state, std::string_view sessionId) {
  return state.findSession(sessionId);
}

Layout layoutArg(const CommandArgs& args) {
  return args.oneOf("layout", {"split", "unified"}) == "split" ? Layout::Split : Layout::Unified;
}

std::optional<std::int64_t> fromIndexArg(const CommandArgs& args) {
  const Json* value = args.raw("fromIndex");
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (d >= -9.0e15 && d <= 9.0e15 && static_cast<double>(static_cast<std::int64_t>(d)) == d)
      return static_cast<std::int64_t>(d);
  }
  throw ArgumentError("fromIndex", "整数またはnullが必要です");
}

CommandResult nullOr(const Status& status) {
  if (!status) return status.failure();
  return Json(nullptr);
}

}  // namespace

void registerNativeEngineCommands(CommandTable& table, NativeEngineState& engineState, EventSink& eventSink,
                                  NativeDialogs& nativeDialogs) {
  auto engine = std::make_shared<Engine>(engineState, eventSink, nativeDialogs, table.pool());
  table.pool().atShutdown([&engineState] { engineState.cancelAllJobs(); });

  // The dialog answers on the main thread; checking the file may block (a
  // slow or network disk), so it runs on the pool.
  table.addAsync("native_pick_source", [engine, &table](const CommandArgs& args, CommandReply reply) {
    const std::string side = args.string("side");
    NativeEngineState& state = engine->state;
    engine->dialogs.openFile(pickTitle(side), pickFilters(), [&state, &table, reply](std::optional<std::string> path) {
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
    auto request = engine->state.admitJob(left, right, ignoreWhitespace);
    if (!request) return request.failure();
    NativeEngineState& state = engine->state;
    EventSink& events = engine->events;
    try {
      engine->pool.run([&state, &events, job = *request] { runComparisonJob(state, events, job); });
    } catch (const std::exception& e) {
      // Without a thread the job would stay queued for ever and hold one of
      // the two places.
      (void)state.releaseJob(request->jobId);
      return Failure{std::string(kJobStartPrefix) + e.what()};
    }
    return Json{{"jobId", request->jobId}};
  });

  table.add("native_get_job_status", [engine](const CommandArgs& args) -> CommandResult {
    auto job = engine->state.job(args.string("jobId"));
    if (!job) return job.failure();
    return jobStatusObject(args.string("jobId"), *job);
  });

  table.add("native_cancel_job", [engine](const CommandArgs& args) -> CommandResult {
    return nullOr(engine->state.cancelJob(args.string("jobId")));
  });

  table.addBlocking("native_abandon_job", BlockingFailure{std::string(kAbandonWaitFailure), std::nullopt},
                    [engine](const CommandArgs& args) {
                      NativeEngineState& state = engine->state;
                      return [&state, jobId = args.string("jobId")]() -> CommandResult {
                        for (;;) {
                          auto step = state.abandonJobStep(jobId);
                          if (!step) return Failure{std::string(kAbandonWaitFailure) + ": " + step.error()};
                          if (*step) return Json(nullptr);
                          std::this_thread::sleep_for(kAbandonPollInterval);
                        }
                      };
                    });

  table.add("native_release_job", [engine](const CommandArgs& args) -> CommandResult {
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
    return valueOrNull(findChange(changeList(**session, layout), from, direction));
  });

  table.add("native_release_session", [engine](const CommandArgs& args) -> CommandResult {
    return nullOr(engine->state.releaseSession(args.string("sessionId")));
  });
}

}  // namespace velmaris
