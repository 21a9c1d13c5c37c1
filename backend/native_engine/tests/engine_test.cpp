// Sources, jobs and sessions through the command table, with fake dialogs and
// a recording event sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "base/command_table.h"
#include "engine_fixtures.h"
#include "native_engine/comparison_job.h"
#include "native_engine/comparison_session.h"
#include "native_engine/native_commands.h"
#include "native_engine/source_registry.h"
#include "test_support/command_call.h"

namespace velmaris {
namespace {

using testing_support::FakeDialogs;
using testing_support::RecordingSink;
using testing_support::TempDir;

// Each test gets a fresh state, sink and dialogs, with the real commands registered on a table.
// Tests reach the engine through call, and a few set up or inspect the state directly.
class NativeCommands : public ::testing::Test {
 protected:
  NativeCommands() { registerNativeEngineCommands(table, state, sink, dialogs); }

  CommandResult call(std::string_view name, const Json& args) { return test_support::callAndWait(table, name, args); }

  // Queues the path as the next dialog answer, then runs the pick command that consumes it. Files
  // meant for the right side are picked as left too, since a source record carries no side. A
  // failed pick records a test failure and returns an empty id.
  std::string pick(const std::string& path) {
    dialogs.answers.push_back(path);
    auto answer = call("native_pick_source", {{"side", "left"}});
    EXPECT_TRUE(answer) << (answer ? "" : answer.error());
    return answer ? (*answer)["sourceId"].get<std::string>() : "";
  }

  // Waits for an event whose phase is neither queued nor running. The sink keeps all events and
  // waitFor checks the stored ones first, so a job that ended before this call is still seen. The
  // status returned is then asked for by command, so it is the stored state and not the event; it
  // is a null Json if that command fails.
  Json waitForTerminal(const std::string& jobId) {
    EXPECT_TRUE(sink.waitFor([&](const Json& p) {
      return p["jobId"] == jobId && p["phase"] != "queued" && p["phase"] != "running";
    }));
    auto status = call("native_get_job_status", {{"jobId", jobId}});
    return status ? *status : Json();
  }

  // Runs one comparison from picking to completion and returns its session id, or an empty string
  // if the status has none. Each call registers two new sources, which count towards the limit of
  // 64.
  std::string compareFiles(const std::string& left, const std::string& right) {
    auto started = call("native_start_comparison",
                        {{"leftSourceId", pick(left)}, {"rightSourceId", pick(right)}, {"ignoreWhitespace", false}});
    EXPECT_TRUE(started) << (started ? "" : started.error());
    const std::string jobId = (*started)["jobId"];
    const Json status = waitForTerminal(jobId);
    EXPECT_EQ(status["phase"], "completed") << status.dump();
    return status["sessionId"].is_string() ? status["sessionId"].get<std::string>() : "";
  }

  TempDir dir;
  NativeEngineState state;
  RecordingSink sink;
  FakeDialogs dialogs;
  CommandTable table;  // last: its workers are joined before the rest goes
};

TEST_F(NativeCommands, PickAsksWithTheSidesTitleAndFilters) {
  const std::string file = dir.write("a.txt", "x\n");
  // The answers are used in call order; the empty one stands for a dialog the user closed.
  dialogs.answers = {file, file, std::nullopt};
  auto right = call("native_pick_source", {{"side", "right"}});
  auto other = call("native_pick_source", {{"side", "top"}});
  auto cancelled = call("native_pick_source", {{"side", "left"}});
  EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"右の大容量テキストを選択", "左の大容量テキストを選択",
                                                      "左の大容量テキストを選択"}));
  ASSERT_EQ(dialogs.filters[0].size(), 2u);
  EXPECT_EQ(dialogs.filters[0][0].name, "テキスト・コード");
  const auto& patterns = dialogs.filters[0][0].patterns;
  ASSERT_EQ(patterns.size(), 96u);  // 48 extensions, each also in upper case
  EXPECT_EQ(std::vector<std::string>(patterns.begin(), patterns.begin() + 4),
            (std::vector<std::string>{"*.txt", "*.TXT", "*.text", "*.TEXT"}));
  // cpp is the extension at index 33 and each one yields two patterns, so its lower-case form sits
  // at 66.
  EXPECT_EQ(patterns[66], "*.cpp");
  EXPECT_EQ(patterns.back(), "*.PATCH");
  EXPECT_EQ(dialogs.filters[0][1].name, "すべてのファイル");
  EXPECT_EQ(dialogs.filters[0][1].patterns, std::vector<std::string>{"*"});

  ASSERT_TRUE(right);
  std::vector<std::string> keys;
  for (auto it = right->begin(); it != right->end(); ++it) keys.push_back(it.key());
  // Compared as an ordered list, so the answer must keep the order in which sourceAnswer sets its
  // keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"sourceId", "filename", "size", "modifiedMs"}));
  EXPECT_EQ((*right)["filename"], "a.txt");
  EXPECT_EQ((*right)["size"], 2);
  EXPECT_TRUE((*right)["modifiedMs"].is_number_unsigned());
  EXPECT_TRUE(other);
  ASSERT_TRUE(cancelled);
  // Closing the dialog is a success with a null answer, not an error.
  EXPECT_TRUE(cancelled->is_null());
}

TEST_F(NativeCommands, PickRefusals) {
  struct Case {
    const char* why;
    std::string path;
    std::string message;
  };
  // Sparse files have the full size in their metadata while taking almost no disk space, and a
  // pick looks at metadata alone. An empty message marks the case that must be accepted.
  const std::vector<Case> cases = {
      {"exactly 2 GiB is accepted", dir.sparse("2g", 2147483648LL), ""},
      {"one byte more is refused", dir.sparse("2g1", 2147483649LL), std::string(kSourceTooLargeMessage)},
      {"a folder", dir.path().string(), std::string(kNotRegularFileMessage)},
      {"missing", (dir.path() / "none").string(), "ファイルを開けませんでした: ファイルまたはフォルダが見つかりません"},
  };
  for (const auto& c : cases) {
    dialogs.answers.push_back(c.path);
    auto answer = call("native_pick_source", {{"side", "left"}});
    if (c.message.empty()) {
      EXPECT_TRUE(answer) << c.why;
    } else {
      EXPECT_FALSE(answer) << c.why;
      if (!answer) EXPECT_EQ(answer.error(), c.message) << c.why;
    }
  }
}

// The two sizes add up to 3,221,225,472 bytes, the largest sum admitted; one byte more on the
// right side is refused although each file alone is within its own limit.
TEST_F(NativeCommands, JobOfExactlyThreeGiBIsAdmitted) {
  const std::string two = pick(dir.sparse("two", 2147483648LL));
  const std::string one = pick(dir.sparse("one", 1073741824LL));
  const std::string onePlus = pick(dir.sparse("onePlus", 1073741825LL));
  auto refused = call("native_start_comparison",
                      {{"leftSourceId", two}, {"rightSourceId", onePlus}, {"ignoreWhitespace", false}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kJobTooLargeMessage);
  auto started = call("native_start_comparison", {{"leftSourceId", two}, {"rightSourceId", one}, {"ignoreWhitespace", false}});
  ASSERT_TRUE(started) << started.error();
  const std::string jobId = (*started)["jobId"];
  // Not worth reading 3 GiB of zeros: stop it at the next chunk.
  ASSERT_TRUE(call("native_cancel_job", {{"jobId", jobId}}));
  EXPECT_EQ(waitForTerminal(jobId)["phase"], "cancelled");
}

TEST(NativeCommandsShutdown, ClosingWhileAJobRunsStopsAndJoinsIt) {
  TempDir dir;
  NativeEngineState state;
  RecordingSink sink;
  FakeDialogs dialogs;
  std::string jobId;
  {
    // The table lives in an inner block so that its destructor is the shutdown under test. State,
    // sink and dialogs are declared outside and outlive it, since its commands work on them and
    // the state is read afterwards.
    CommandTable table;
    registerNativeEngineCommands(table, state, sink, dialogs);
    // 3 GiB of zeros would read for seconds: the table must stop the job, not wait it out.
    dialogs.answers = {dir.sparse("two", 2147483648LL), dir.sparse("one", 1073741824LL)};
    auto left = test_support::callAndWait(table, "native_pick_source", {{"side", "left"}});
    auto right = test_support::callAndWait(table, "native_pick_source", {{"side", "right"}});
    ASSERT_TRUE(left && right);
    auto started = test_support::callAndWait(
        table, "native_start_comparison",
        {{"leftSourceId", (*left)["sourceId"]}, {"rightSourceId", (*right)["sourceId"]}, {"ignoreWhitespace", false}});
    ASSERT_TRUE(started);
    jobId = (*started)["jobId"];
    // Waiting for the running phase makes sure that the block ends with the job under way and not
    // still queued.
    ASSERT_TRUE(sink.waitFor([&](const Json& p) { return p["jobId"] == jobId && p["phase"] == "running"; }));
  }
  // Joined: the job has ended and says so in the state that outlives the table.
  auto job = state.job(jobId);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->phase, JobPhase::Cancelled);
}

TEST_F(NativeCommands, SixtyFifthSourceRefusedUntilOneIsReleased) {
  const std::string file = dir.write("a.txt", "x");
  std::vector<std::string> ids;
  // The same path may be registered many times; each pick takes its own place, and 64 of them fill
  // the table.
  for (int i = 0; i < 64; ++i) ids.push_back(pick(file));
  dialogs.answers.push_back(file);
  auto refused = call("native_pick_source", {{"side", "left"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooManySourcesMessage);
  EXPECT_TRUE(call("native_release_source", {{"sourceId", ids[0]}})->is_null());
  EXPECT_TRUE(call("native_release_source", {{"sourceId", "source-unknown"}})->is_null());
  EXPECT_FALSE(pick(file).empty());
}

TEST_F(NativeCommands, ComparisonEndToEnd) {
  // Paired by line these are a (unchanged), b against B (modified), c (unchanged) and d (added),
  // four rows in all. One column shows the modified pair as two rows, hence five. The left file's
  // missing final newline is reported by a flag and does not make c a change.
  const std::string sessionId = compareFiles(dir.write("l.txt", "a\nb\nc"), dir.write("r.txt", "a\nB\nc\nd\n"));
  ASSERT_FALSE(sessionId.empty());
  // Every event is a status object with the keys in order; progress never falls.
  const auto payloads = sink.payloads();
  ASSERT_FALSE(payloads.empty());
  for (const auto& name : sink.names()) EXPECT_EQ(name, "native-engine://job-status");
  int last = 0;
  std::vector<std::string> stages;
  for (const auto& p : payloads) {
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"jobId", "phase", "progress", "stage", "sessionId", "error"}));
    // The check runs across both sides and all stages, so progress must not start again at zero
    // when the right file is read.
    EXPECT_GE(p["progress"].get<int>(), last);
    last = p["progress"];
    if (stages.empty() || stages.back() != p["stage"]) stages.push_back(p["stage"]);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"readingLeft", "readingRight", "comparing", "indexing", "finalizing",
                                              "completed"}));
  EXPECT_EQ(payloads.back()["progress"], 100);

  auto summary = call("native_get_comparison_summary", {{"sessionId", sessionId}});
  ASSERT_TRUE(summary);
  EXPECT_EQ((*summary)["stats"].dump(), R"({"added":1,"removed":0,"modified":1,"unchanged":2,"total":4})");
  EXPECT_EQ((*summary)["leftNoNewlineAtEof"], true);
  EXPECT_EQ((*summary)["unifiedRowCount"], 5);

  auto page = call("native_get_diff_page", {{"sessionId", sessionId}, {"layout", "unified"}, {"start", 0}});
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)["rows"].size(), 5u);
  // The search excludes its starting row: from the modified row 1 the next change is the added row
  // 3.
  auto next = call("native_find_change", {{"sessionId", sessionId}, {"layout", "split"}, {"fromIndex", 1},
                                          {"direction", "next"}});
  EXPECT_EQ(*next, 3);
  // A null start with previous begins at the end, where the last unified row, 4, is the added d.
  auto first = call("native_find_change", {{"sessionId", sessionId}, {"layout", "unified"}, {"fromIndex", nullptr},
                                           {"direction", "previous"}});
  EXPECT_EQ(*first, 4);
  auto badLayout = call("native_get_diff_page", {{"sessionId", sessionId}, {"layout", "grid"}, {"start", 0}});
  EXPECT_FALSE(badLayout);

  EXPECT_TRUE(call("native_release_session", {{"sessionId", sessionId}})->is_null());
  auto expired = call("native_get_comparison_summary", {{"sessionId", sessionId}});
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error(), "比較セッションは期限切れです。もう一度比較してください");
}

TEST_F(NativeCommands, SearchChangeRunsAndCancel) {
  std::string left, right;
  for (int i = 0; i < 400000; ++i) {
    left += "line " + std::to_string(i) + "\n";
    // i % 100000 == 5 holds for 5, 100005, 200005 and 300005, which gives four change runs. The
    // closing line added below lands on row 400000, so a forward search for it has to pass all the
    // others.
    right += (i % 100000 == 5 ? "LINE changed " : "line ") + std::to_string(i) + "\n";
  }
  left += "the end\n";
  right += "the end\n";
  const std::string sessionId = compareFiles(dir.write("l.txt", left), dir.write("r.txt", right));
  ASSERT_FALSE(sessionId.empty());
  auto summary = call("native_get_comparison_summary", {{"sessionId", sessionId}});
  EXPECT_EQ((*summary)["changeRunCount"], 4);
  // One column: the modified row 5 is rows 5 and 6, so the second run is the pair at 100,006.
  auto run = call("native_find_change_run", {{"sessionId", sessionId}, {"layout", "unified"}, {"fromIndex", 6},
                                              {"direction", "next"}});
  ASSERT_TRUE(run);
  // The start row 6 lies inside the first run, so the answer is the next one. Ordinals count from
  // 0 and endIndex is the row after the run.
  EXPECT_EQ(run->dump(), R"({"ordinal":1,"startIndex":100006,"endIndex":100008})");

  // Fields in extra replace the shared ones of the same name; the refusal cases below use this to
  // send a bad searchId or sessionId.
  const auto search = [&](Json extra) {
    Json args = {{"sessionId", sessionId}, {"layout", "split"}, {"searchId", "s-1"}, {"ignoreCase", true}};
    args.update(extra);
    return call("native_search_session", args);
  };
  // Searching backwards from the edge meets the last row first, and the upper-case query matches
  // it because case is ignored. count stays 0 in find mode.
  auto found = search({{"query", "THE END"}, {"mode", "find"}, {"fromIndex", nullptr}, {"direction", "previous"}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->dump(), R"({"status":"found","index":400000,"count":0,"resumeIndex":null})");
  // Two columns show a modified pair as one row, so the word on the right side of four rows counts
  // as 4. Counting the whole layout needs neither fromIndex nor direction.
  auto counted = search({{"query", "changed"}, {"mode", "count"}});
  EXPECT_EQ(counted->dump(), R"({"status":"end","index":null,"count":4,"resumeIndex":null})");

  // With a budget of 1 ms a scan of every row pauses; going on from where it stopped gets there.
  Json args = {{"query", "the end"}, {"mode", "find"}, {"fromIndex", nullptr}, {"direction", "next"}, {"budgetMs", 1}};
  int calls = 0;
  for (;;) {
    auto step = search(args);
    ASSERT_TRUE(step);
    ++calls;
    if ((*step)["status"] != "paused") {
      EXPECT_EQ((*step)["index"], 400000);
      break;
    }
    // The paused answer names the row to start from next; without this step each call would begin
    // at the top and could pause for good.
    args["fromIndex"] = (*step)["resumeIndex"];
  }
  EXPECT_GT(calls, 1);

  // A cancelled scan answers at once with where it stopped.
  auto reply = std::make_shared<std::promise<CommandResult>>();
  auto replied = reply->get_future();
  // Invoked directly because call would block until the scan ends, and the cancel has to be sent
  // while it runs. The promise is shared since it cannot itself be copied into the callback.
  table.invoke("native_search_session",
               {{"sessionId", sessionId}, {"layout", "unified"}, {"searchId", "s-2"}, {"ignoreCase", true},
                {"query", "line"}, {"mode", "count"}, {"budgetMs", 10000}},
               [reply](CommandResult r) { reply->set_value(std::move(r)); });
  EXPECT_TRUE(call("native_cancel_search", {{"searchId", "s-2"}})->is_null());
  // The wait is shorter than the 10 s budget, so an answer within it did not come from the budget
  // running out.
  ASSERT_EQ(replied.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const CommandResult cancelled = replied.get();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ((*cancelled)["status"], "cancelled");
  EXPECT_TRUE((*cancelled)["resumeIndex"].is_number());

  struct Refusal {
    Json args;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {{{"query", ""}, {"mode", "find"}}, "検索する文字列を入力してください"},
      {{{"query", std::string(4097, 'x')}, {"mode", "find"}}, "検索する文字列が長すぎます（4096バイトまで）"},
      {{{"query", "x"}, {"mode", "find"}, {"searchId", "a b"}},
       "コマンド native_search_session の引数 searchId が不正です: 英数字・ハイフン・下線の1〜64文字が必要です"},
      {{{"query", "x"}, {"mode", "find"}, {"sessionId", "session-0"}}, "比較セッションは期限切れです。もう一度比較してください"},
  };
  for (const auto& r : refusals) {
    auto answer = search(r.args);
    ASSERT_FALSE(answer) << r.message;
    EXPECT_EQ(answer.error(), r.message);
  }
}

TEST_F(NativeCommands, NinthSessionEvictsTheOldest) {
  const std::string left = dir.write("l.txt", "a\n"), right = dir.write("r.txt", "b\n");
  std::vector<std::string> sessions;
  // Eight sessions are kept, so the ninth comparison pushes out sessions[0]. The 18 sources
  // registered on the way stay below their own limit.
  for (int i = 0; i < 9; ++i) sessions.push_back(compareFiles(left, right));
  auto oldest = call("native_get_diff_page", {{"sessionId", sessions[0]}, {"layout", "split"}, {"start", 0}});
  ASSERT_FALSE(oldest);
  EXPECT_EQ(oldest.error(), "比較セッションは期限切れです。もう一度比較してください");
  for (int i = 1; i < 9; ++i)
    EXPECT_TRUE(call("native_get_comparison_summary", {{"sessionId", sessions[i]}})) << i;
  const auto live = state.sessionIds();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->size(), 8u);
  EXPECT_EQ(live->front(), sessions[1]);
}

TEST_F(NativeCommands, ThirdActiveJobRefused) {
  const std::string file = dir.write("a.txt", "x\n");
  const std::string left = pick(file), right = pick(file);
  // Two admitted jobs that no worker runs, one queued and one running, hold both places.
  auto queued = state.admitJob(left, right, false), running = state.admitJob(left, right, false);
  ASSERT_TRUE(queued && running);
  ASSERT_TRUE(state.changeJob(running->jobId, [](JobRecord& job) {
    job.phase = JobPhase::Running;
    return true;
  }));
  const Json args = {{"leftSourceId", left}, {"rightSourceId", right}, {"ignoreWhitespace", false}};
  auto refused = call("native_start_comparison", args);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooManyActiveJobsMessage);
  // Ending a job in the state alone is enough to free its place; the started job is then the
  // second active one.
  ASSERT_TRUE(state.changeJob(queued->jobId, [](JobRecord& job) {
    job.phase = JobPhase::Completed;
    return true;
  }));
  auto started = call("native_start_comparison", args);
  ASSERT_TRUE(started);
  waitForTerminal((*started)["jobId"]);
}

TEST_F(NativeCommands, JobCommandsOnUnknownAndFinishedJobs) {
  // Asking about or cancelling an unknown job is an error, while releasing or abandoning one is
  // answered with null.
  for (const char* command : {"native_get_job_status", "native_cancel_job"}) {
    auto answer = call(command, {{"jobId", "job-none"}});
    ASSERT_FALSE(answer) << command;
    EXPECT_EQ(answer.error(), kJobNotFoundMessage) << command;
  }
  EXPECT_TRUE(call("native_release_job", {{"jobId", "job-none"}})->is_null());
  EXPECT_TRUE(call("native_abandon_job", {{"jobId", "job-none"}})->is_null());

  const std::string file = dir.write("a.txt", "x\n");
  auto started = call("native_start_comparison",
                      {{"leftSourceId", pick(file)}, {"rightSourceId", pick(file)}, {"ignoreWhitespace", true}});
  const std::string jobId = (*started)["jobId"];
  const Json done = waitForTerminal(jobId);
  // Cancelling a completed job changes nothing.
  EXPECT_TRUE(call("native_cancel_job", {{"jobId", jobId}}));
  EXPECT_EQ((*call("native_get_job_status", {{"jobId", jobId}}))["phase"], "completed");
  // Abandoning removes the job and its session.
  EXPECT_TRUE(call("native_abandon_job", {{"jobId", jobId}})->is_null());
  EXPECT_FALSE(call("native_get_job_status", {{"jobId", jobId}}));
  EXPECT_FALSE(call("native_get_comparison_summary", {{"sessionId", done["sessionId"]}}));
}

TEST_F(NativeCommands, PoisonedStateAnswersTheLockMessage) {
  state.poisonForTesting();
  // None of these ids exist: the lock message has to come before any lookup, or the answers would
  // be about unknown jobs and expired sessions.
  for (auto [command, args] : std::vector<std::pair<std::string, Json>>{
           {"native_release_source", {{"sourceId", "s"}}},
           {"native_get_job_status", {{"jobId", "j"}}},
           {"native_release_job", {{"jobId", "j"}}},
           {"native_get_comparison_summary", {{"sessionId", "s"}}},
           {"native_release_session", {{"sessionId", "s"}}},
           {"native_start_comparison", {{"leftSourceId", "a"}, {"rightSourceId", "b"}, {"ignoreWhitespace", false}}}}) {
    auto answer = call(command, args);
    ASSERT_FALSE(answer) << command;
    EXPECT_EQ(answer.error(), kStateLockMessage) << command;
  }
  auto abandon = call("native_abandon_job", {{"jobId", "j"}});
  ASSERT_FALSE(abandon);
  EXPECT_EQ(abandon.error(), "比較ジョブの解放待機に失敗しました: " + std::string(kStateLockMessage));
}

// Admission alone, on records that need no files.
class Admission : public ::testing::Test {
 protected:
  // Admission works from the recorded size and does not open the path, so the files need not
  // exist. The id is kept under the short name for admit.
  void source(const std::string& name, std::uint64_t size) {
    auto id = state.addSource(SourceRecord{"/nonexistent/" + name, name, size, std::nullopt});
    ASSERT_TRUE(id);
    ids[name] = *id;
  }
  Result<JobRequest> admit(const std::string& left, const std::string& right) {
    // A name that was not registered is passed on as the id itself, which is how the
    // expired-handle cases are made.
    auto id = [&](const std::string& name) { return ids.count(name) ? ids[name] : name; };
    return state.admitJob(id(left), id(right), false);
  }
  NativeEngineState state;
  std::map<std::string, std::string> ids;
};

TEST_F(Admission, JobSizeBoundAndExpiredHandles) {
  source("two", 2147483648ULL);
  source("one", 1073741824ULL);
  source("onePlus", 1073741825ULL);
  source("max", UINT64_MAX);
  EXPECT_TRUE(admit("two", "one"));
  EXPECT_EQ(admit("two", "onePlus").error(), kJobTooLargeMessage);
  EXPECT_EQ(admit("max", "max").error(), kJobTooLargeMessage);  // the sum saturates
  EXPECT_EQ(admit("gone", "one").error(), kLeftExpiredMessage);
  EXPECT_EQ(admit("one", "gone").error(), kRightExpiredMessage);
}

TEST_F(Admission, FullTableCollectsTerminalJobs) {
  source("a", 1);
  std::vector<std::string> jobs;
  // 63 jobs in the table collect nothing: the 64th admission keeps all.
  for (int i = 0; i < 64; ++i) {
    auto job = admit("a", "a");
    ASSERT_TRUE(job) << i;
    jobs.push_back(job->jobId);
    // The job is ended at once, because two active ones would make the next admission fail. Odd
    // ones fail and even ones complete, as both phases count as terminal.
    ASSERT_TRUE(state.changeJob(job->jobId, [i](JobRecord& record) {
      record.phase = i % 2 ? JobPhase::Failed : JobPhase::Completed;
      return true;
    }));
  }
  for (const auto& job : jobs) ASSERT_TRUE(state.job(job)) << job;
  // At 64 the first 32 terminal jobs in table order go.
  ASSERT_TRUE(admit("a", "a"));
  // The table is ordered by id, which need not be the order of creation, so the ids are sorted the
  // same way before the first 32 are expected to be gone.
  std::sort(jobs.begin(), jobs.end());
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(static_cast<bool>(state.job(jobs[i])), i >= 32) << i;
}

}  // namespace
}  // namespace velmaris
