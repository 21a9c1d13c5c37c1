// The worker procedure run in the test's thread: failures, cancellation at
// each check point and the progress it reports.
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixtures.h"
#include "native_engine/comparison_job.h"
#include "native_engine/comparison_session.h"
#include "native_engine/source_registry.h"

namespace velmaris {
namespace {

using testing_support::RecordingSink;
using testing_support::TempDir;

// Runs comparison jobs synchronously and checks what each one leaves behind: the job record, the
// stored sessions and the events caught by the sink. A test writes its files, has admit register
// them and create the job, then calls runComparisonJob and reads the record back by job id.
// Admission and the run are separate steps, so a test can change files, release entries or install
// hooks between the two. The members are rebuilt for each test, but within one test the state and
// sink gather the results of successive runs.
class Job : public ::testing::Test {
 protected:
  // Registers both paths separately, even when they are the same file, and overwrites sources with
  // the new ids. The checks are EXPECTs because the fatal ASSERT macros can only return from void
  // functions.
  JobRequest admit(const std::string& leftPath, const std::string& rightPath, bool ws = false) {
    auto left = registerSource(state, leftPath);
    auto right = registerSource(state, rightPath);
    EXPECT_TRUE(left && right);
    sources = {left->sourceId, right->sourceId};
    auto request = state.admitJob(left->sourceId, right->sourceId, ws);
    EXPECT_TRUE(request);
    return *request;
  }
  // Needs a job the state still knows. The test that releases its job asks state.job directly
  // instead, since there the result is empty.
  JobRecord record(const std::string& jobId) { return state.job(jobId).value(); }
  bool noSessions() { return state.sessionIds()->empty(); }
  std::vector<std::string> sources;  // of the last admitted job
  // Declared before state, and members are destroyed in reverse order, so the directory object
  // outlives the state that refers to its files.
  TempDir dir;
  NativeEngineState state;
  RecordingSink sink;
};

TEST_F(Job, FailuresKeepTheirStage) {
  // One NUL at index 50 among plain letters is the only thing that sets this file apart from text,
  // and it must be enough to have it refused.
  std::string binary(100, 'a');
  binary[50] = '\0';
  const std::string text = dir.write("t.txt", "a\n");
  // afterPick runs after admission and before the job, where a user could still touch a selected
  // file. error is the exact message expected.
  struct Case {
    const char* why;
    std::string left, right;
    std::function<void()> afterPick;
    std::string error, stage;
  };
  // These two files are altered by their cases, so they are kept apart from t.txt, which the other
  // sides share.
  const std::string changed = dir.write("changed.txt", "a\n");
  const std::string removed = dir.write("removed.txt", "a\n");
  // The dir.write calls in this list run now, while the lambdas run only in the loop, after the
  // file has been registered.
  const std::vector<Case> cases = {
      {"binary left", dir.write("b.bin", binary), text, {}, "b.bin はバイナリファイルのためテキスト比較できません",
       "readingLeft"},
      {"binary right", text, dir.write("c.bin", binary), {}, "c.bin はバイナリファイルのためテキスト比較できません",
       "readingRight"},
      {"changed after pick", changed, text, [&] { dir.write("changed.txt", "a\nb\n"); },
       "changed.txt は選択後に変更されました。選び直してください", "readingLeft"},
      {"gone after pick", text, removed, [&] { std::filesystem::remove(removed); },
       "removed.txt を開けませんでした: ファイルまたはフォルダが見つかりません", "readingRight"},
  };
  for (const auto& c : cases) {
    const JobRequest request = admit(c.left, c.right);
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (c.afterPick) c.afterPick();
    runComparisonJob(state, sink, request);
    const JobRecord job = record(request.jobId);
    EXPECT_EQ(job.phase, JobPhase::Failed) << c.why;
    EXPECT_EQ(job.error.value_or(""), c.error) << c.why;
    // A failed job keeps the stage of the side it was reading, unlike a cancelled one, whose stage
    // becomes "cancelled".
    EXPECT_EQ(job.stage, c.stage) << c.why;
    EXPECT_FALSE(job.sessionId) << c.why;
  }
}

TEST_F(Job, ModificationTimeAloneCountsAsAChange) {
  const std::string file = dir.write("t.txt", "a\n");
  const JobRequest request = admit(file, file);
  // UTIME_OMIT leaves the access time alone, and the second entry sets the modification time to
  // 1000 seconds after the epoch. The content stays "a\n", so size and bytes give no hint of a
  // change.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  runComparisonJob(state, sink, request);
  EXPECT_EQ(record(request.jobId).phase, JobPhase::Failed);
}

TEST_F(Job, CancelledAtEachCheckPoint) {
  const std::vector<ComparisonCheckpoint> points = {ComparisonCheckpoint::ReadingLeftChunk, ComparisonCheckpoint::ReadingRightChunk,
                                             ComparisonCheckpoint::BeforeComparing,  ComparisonCheckpoint::AfterComparing,
                                             ComparisonCheckpoint::IndexingOperation, ComparisonCheckpoint::Completion};
  // The sides differ in the middle line, so there are operations to index and the
  // IndexingOperation point is reached.
  const std::string left = dir.write("l.txt", "a\nb\nc\n"), right = dir.write("r.txt", "a\nx\nc\n");
  for (const ComparisonCheckpoint point : points) {
    const JobRequest request = admit(left, right);
    std::vector<ComparisonCheckpoint> seen;
    ComparisonHooks hooks;
    hooks.atCheckpoint = [&](ComparisonCheckpoint at) {
      seen.push_back(at);
      // The flag is raised from inside the hook, on the job's own thread, so the job meets it at a
      // known point without any timing. The request is const, but the flag is reached through a
      // pointer and can still be set.
      if (at == point) request.cancel->store(true);
    };
    runComparisonJob(state, sink, request, hooks);
    const JobRecord job = record(request.jobId);
    EXPECT_EQ(job.phase, JobPhase::Cancelled) << static_cast<int>(point);
    EXPECT_EQ(job.stage, "cancelled") << static_cast<int>(point);
    EXPECT_FALSE(job.sessionId);
    // Nothing runs past the point where the flag was seen.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), point);
    // The state is shared by all rounds of the loop, so a session left behind by an earlier round
    // would show up here too.
    EXPECT_TRUE(noSessions());
  }
}

TEST_F(Job, ReleasedSourceDoesNotDisturbTheJob) {
  const std::string file = dir.write("t.txt", "a\n");
  const JobRequest request = admit(file, file);
  // Both releases must succeed although both sides name one path, so registering a file twice has
  // to leave two entries that can each be released. The job must then manage with what it got at
  // admission.
  for (const auto& source : sources) ASSERT_TRUE(state.releaseSource(source));
  runComparisonJob(state, sink, request);
  EXPECT_EQ(record(request.jobId).phase, JobPhase::Completed);
}

TEST_F(Job, ReleasedJobLeavesNoSession) {
  const std::string file = dir.write("t.txt", "a\n");
  const JobRequest request = admit(file, file);
  ComparisonHooks hooks;
  hooks.atCheckpoint = [&](ComparisonCheckpoint at) {
    // Releases the job from within its own run, at the Completion point. A session stored after
    // that would have no job record leading to it. The ASSERT only leaves this lambda, not the
    // test.
    if (at == ComparisonCheckpoint::Completion) ASSERT_TRUE(state.releaseJob(request.jobId));
  };
  runComparisonJob(state, sink, request, hooks);
  EXPECT_TRUE(noSessions());
  EXPECT_FALSE(state.job(request.jobId));
}

TEST_F(Job, ProgressOverSeveralChunks) {
  // 3 MiB per side: each side's reading reports several steps inside its range.
  std::string big;
  while (big.size() < 3 * 1024 * 1024) big += "line of a log with some text in it\n";
  const JobRequest request = admit(dir.write("l.txt", big), dir.write("r.txt", big + "tail\n"));
  runComparisonJob(state, sink, request);
  std::vector<std::pair<int, std::string>> steps;
  for (const auto& p : sink.payloads()) steps.emplace_back(p["progress"].get<int>(), p["stage"].get<std::string>());
  // Fatal, because front() and back() below need a list that is not empty.
  ASSERT_GE(steps.size(), 8u);
  EXPECT_EQ(steps.front(), std::make_pair(1, std::string("readingLeft")));
  EXPECT_EQ(steps.back(), std::make_pair(100, std::string("completed")));
  int readingLeft = 0, readingRight = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Stage and number are compared as a pair: (34, readingLeft) followed by (34, readingRight) is
    // a change, while the same pair twice in a row is not.
    if (i > 0) EXPECT_TRUE(steps[i] != steps[i - 1]) << "an event without a change at " << i;
    if (i > 0) EXPECT_GE(steps[i].first, steps[i - 1].first);
    if (steps[i].second == "readingLeft") {
      ++readingLeft;
      // 34 is the shared border: the left side may end on it and the right side may start on it,
      // up to 67.
      EXPECT_LE(steps[i].first, 34);
    }
    if (steps[i].second == "readingRight") {
      ++readingRight;
      EXPECT_GE(steps[i].first, 34);
      EXPECT_LE(steps[i].first, 67);
    }
  }
  EXPECT_GE(readingLeft, 3);
  EXPECT_GE(readingRight, 3);
  const auto has = [&](int progress, const char* stage) {
    return std::find(steps.begin(), steps.end(), std::make_pair(progress, std::string(stage))) != steps.end();
  };
  // These marks must appear exactly. 68 follows directly on 67, the upper end allowed for reading
  // the right side.
  EXPECT_TRUE(has(68, "comparing"));
  EXPECT_TRUE(has(88, "indexing"));
  EXPECT_TRUE(has(97, "indexing"));
  EXPECT_TRUE(has(98, "indexing"));
  EXPECT_TRUE(has(99, "finalizing"));
}

TEST_F(Job, LargeSidesAreReadTogetherWholeAndInTurnForTheirStages) {
  // Above the size where both sides are read at once, each in slices.
  std::string big;
  // The number makes each line unique, so slices joined in the wrong order would spoil the text
  // comparison below.
  for (int i = 0; big.size() < 20 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + " of a long log\n";
  const std::string left = dir.write("l.txt", big), right = dir.write("r.txt", "head\n" + big + "tail");
  const JobRequest request = admit(left, right);
  runComparisonJob(state, sink, request);
  const JobRecord job = record(request.jobId);
  ASSERT_EQ(job.phase, JobPhase::Completed) << job.error.value_or("");
  const auto session = state.findSession(*job.sessionId);
  ASSERT_TRUE(session);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, some 20 MB each, on a
  // failure.
  EXPECT_TRUE((*session)->left.text() == big);
  EXPECT_TRUE((*session)->right.text() == "head\n" + big + "tail");
  // The two added lines are "head" and the unterminated "tail".
  EXPECT_EQ((*session)->counts.added, 2u);
  EXPECT_EQ((*session)->counts.removed, 0u);
  // The events still tell of the left side, then the right, never falling.
  int last = 0;
  std::vector<std::string> stages;
  for (const auto& p : sink.payloads()) {
    const int progress = p["progress"];
    EXPECT_GE(progress, last);
    last = progress;
    if (p["stage"] == "readingLeft") EXPECT_LE(progress, 34);
    if (p["stage"] == "readingRight") EXPECT_GE(progress, 34);
    // Runs of one stage collapse to a single entry. If events of the two sides were mixed, as in
    // left, right, left, the list would hold an extra "readingLeft" and fail the comparison below.
    if (stages.empty() || stages.back() != p["stage"]) stages.push_back(p["stage"]);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"readingLeft", "readingRight", "comparing", "indexing", "finalizing",
                                              "completed"}));

  // A failure of the left side is the one reported, whatever the right side does.
  std::string binary = big;
  binary[10] = '\0';
  const std::string binaryLeft = dir.write("b.bin", binary);
  struct Case {
    const char* why;
    std::string left, right;
    std::function<void()> afterPick;
    std::string error, stage;
  };
  // Written at full size, so that at admission this pair is as large as the one above.
  const std::string removed = dir.write("removed.txt", big);
  // In the first case both sides are unreadable by the time the job runs, and the left one's
  // message must win. In the second the left side is good, so the right one's failure comes
  // through.
  const std::vector<Case> cases = {
      {"binary left, right gone", binaryLeft, removed, [&] { std::filesystem::remove(removed); },
       "b.bin はバイナリファイルのためテキスト比較できません", "readingLeft"},
      {"binary right", left, dir.write("c.bin", binary), {}, "c.bin はバイナリファイルのためテキスト比較できません",
       "readingRight"},
  };
  for (const auto& c : cases) {
    const JobRequest failing = admit(c.left, c.right);
    if (c.afterPick) c.afterPick();
    runComparisonJob(state, sink, failing);
    const JobRecord failed = record(failing.jobId);
    EXPECT_EQ(failed.phase, JobPhase::Failed) << c.why;
    EXPECT_EQ(failed.error.value_or(""), c.error) << c.why;
    EXPECT_EQ(failed.stage, c.stage) << c.why;
  }
}

TEST_F(Job, EmptyAndLineBreakOnlyFiles) {
  struct Case {
    const char* why;
    std::string left, right;
    RowCounts counts;
  };
  // In the last case three empty lines meet two. Two pairs match although one side ends its lines
  // with \n and the other with \r\n, one line is removed, and the total is three rows.
  const std::vector<Case> cases = {
      {"two empty files", "", "", {0, 0, 0, 0, 0}},
      {"empty against lines", "", "a\nb\n", {2, 0, 0, 0, 2}},
      {"only line breaks", "\n\n\n", "\r\n\r\n", {0, 1, 0, 2, 3}},
  };
  for (const auto& c : cases) {
    // The names "l" and "r" are reused, which is fine because each round writes the files before
    // registering them again.
    const JobRequest request = admit(dir.write("l", c.left), dir.write("r", c.right));
    runComparisonJob(state, sink, request);
    const JobRecord job = record(request.jobId);
    ASSERT_EQ(job.phase, JobPhase::Completed) << c.why;
    const auto found = state.findSession(*job.sessionId);
    ASSERT_TRUE(found) << c.why;
    const auto& session = **found;
    EXPECT_EQ(session.counts.added, c.counts.added) << c.why;
    EXPECT_EQ(session.counts.removed, c.counts.removed) << c.why;
    EXPECT_EQ(session.counts.unchanged, c.counts.unchanged) << c.why;
    EXPECT_EQ(session.counts.total, c.counts.total) << c.why;
  }
}

}  // namespace
}  // namespace velmaris
