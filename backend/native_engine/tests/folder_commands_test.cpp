// The large-folder comparison through its commands and its job, on real
// trees in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/command_table.h"
#include "native_engine/folder_commands.h"
#include "native_engine/folder_comparison.h"
#include "native_engine/folder_walk.h"
#include "native_engine/native_engine_state.h"
#include "test_support/command_call.h"
#include "test_support/temp_dir.h"

namespace velmaris {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Creates missing parent folders first, so a test can name a nested path such as "deep/er/new.md"
// directly. Binary mode keeps "\n" as one byte, so a file's size equals the string's length. The
// stream is a temporary, closed at the end of the statement, so the bytes are written out before
// the next step reads the file.
void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Gives each test a fresh pair of empty folders and a command table wired to them. A typical test
// fills the trees, calls compare() to run a job to its end, and passes the session id it returns
// to entries() or to a further command. Tests that need finer timing skip the commands and call
// compareFolderTrees, or set a stage hook on comparisons.
class FolderCommands : public ::testing::Test {
 protected:
  FolderCommands() {
    // Both roots lie one level below the temporary folder, so a test can put files beside them
    // that belong to neither tree.
    left = dir.path() / "left";
    right = dir.path() / "right";
    fs::create_directories(left);
    fs::create_directories(right);
    // The resolver turns a token into a folder when a command asks. A token other than "L" or "R"
    // gives nullopt, and the start command then refuses with kFolderNotGrantedMessage, even where
    // the token is itself a path.
    registerFolderComparisonCommands(table, engine, comparisons, [this](std::string_view token) -> std::optional<fs::path> {
      if (token == "L") return left;
      if (token == "R") return right;
      return std::nullopt;
    });
  }

  CommandResult call(std::string_view name, const Json& args) { return test_support::callAndWait(table, name, args); }

  // Polls until the job leaves "queued" and "running", so a job that was cancelled ends the wait
  // as well as one that completed. With 3000 rounds of 5 ms it waits at least 15 seconds before
  // giving up with a null value. A failed status call ends it at once, with an object that holds
  // the error.
  Json waitForTerminal(const std::string& jobId) {
    for (int i = 0; i < 3000; ++i) {
      auto status = call("native_get_folder_job_status", {{"jobId", jobId}});
      if (!status) return Json{{"error", status.error()}};
      if ((*status)["phase"] != "queued" && (*status)["phase"] != "running") return *status;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Json();
  }

  // Runs one job over both roots and returns its session id, or an empty string when the start was
  // refused or the status has no id. The checks are EXPECT with an explicit return, because ASSERT
  // macros cannot be used in a function that returns a value.
  std::string compare() {
    auto started = call("native_start_folder_comparison", {{"leftToken", "L"}, {"rightToken", "R"}});
    EXPECT_TRUE(started) << (started ? "" : started.error());
    if (!started) return "";
    const Json status = waitForTerminal((*started)["jobId"]);
    EXPECT_EQ(status["phase"], "completed") << status.dump();
    return status["sessionId"].is_string() ? status["sessionId"].get<std::string>() : "";
  }

  // Asks for one page from the start. The limit of 2000 is far above the handful of entries the
  // callers have, so the page holds the whole filtered list.
  Json entries(const std::string& sessionId, const std::string& filter = "all", const std::string& query = "") {
    auto page = call("native_get_folder_entries",
                     {{"sessionId", sessionId}, {"filter", filter}, {"query", query}, {"start", 0}, {"limit", 2000}});
    EXPECT_TRUE(page) << (page ? "" : page.error());
    return page ? *page : Json();
  }

  TempDir dir;
  fs::path left, right;
  NativeEngineState engine;
  // Shared with the registered commands; the test keeps its own reference to set the stage hook
  // and to count running workers.
  std::shared_ptr<FolderComparisons> comparisons = std::make_shared<FolderComparisons>();
  CommandTable table;  // last: its workers are joined before the rest goes
};

// Keeps the page's order, so one equality check covers the names, the statuses and the sorting.
std::vector<std::pair<std::string, std::string>> namesAndStatuses(const Json& page) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : page["entries"]) out.emplace_back(entry["name"], entry["status"]);
  return out;
}

// Puts a file link on the left and a folder link on the right, both leading outside the trees.
// Following either would add an entry, such as "linked-folder/secret.txt" as right-only, and break
// the exact list below.
TEST_F(FolderCommands, ComparesTwoTreesWithoutFollowingLinks) {
  write(left / "same.txt", "one\n");
  write(right / "same.txt", "one\n");
  write(left / "src/edit.c", "int a;\n");
  write(right / "src/edit.c", "int b;\n");  // same size, other bytes
  write(left / "src/grown.c", "x");
  write(right / "src/grown.c", "xy");
  write(left / "gone.md", "g");
  write(right / "deep/er/new.md", "n");
  write(dir.path() / "outside/secret.txt", "not to be read");
  fs::create_symlink(dir.path() / "outside/secret.txt", left / "link.txt");
  fs::create_symlink(dir.path() / "outside", right / "linked-folder");
  const std::string sessionId = compare();
  const Json all = entries(sessionId);
  // The order goes by status first and by name within a status. That is why "gone.md", which is
  // left-only, stands before "deep/er/new.md", which is right-only, although its name sorts later.
  EXPECT_EQ(namesAndStatuses(all), (std::vector<std::pair<std::string, std::string>>{
                                       {"src/edit.c", "different"},
                                       {"src/grown.c", "different"},
                                       {"gone.md", "left-only"},
                                       {"deep/er/new.md", "right-only"},
                                       {"same.txt", "same"},
                                   }));
  EXPECT_EQ(all["entries"][1]["leftSize"], 1);
  EXPECT_EQ(all["entries"][1]["rightSize"], 2);
  // A missing side has a null size and not 0, which keeps it apart from an empty file.
  EXPECT_TRUE(all["entries"][2]["rightSize"].is_null());

  auto summary = call("native_get_folder_summary", {{"sessionId", sessionId}});
  ASSERT_TRUE(summary);
  EXPECT_EQ((*summary)["counts"], (Json{{"different", 2}, {"same", 1}, {"leftOnly", 1}, {"rightOnly", 1}}));
  EXPECT_EQ((*summary)["leftName"], "left");
  // The two links are passed over without being counted as skipped.
  EXPECT_EQ((*summary)["skippedCount"], 0);

  // Everything but the identical file: 2 different, 1 left-only and 1 right-only.
  EXPECT_EQ(all["changed"], 4);
  // The query matches without regard to case, so "SRC/" finds the two files under src/, and total
  // counts the matches and not the session's 5 entries.
  const Json changed = entries(sessionId, "changed", "SRC/");
  EXPECT_EQ(changed["total"], 2);
  EXPECT_EQ(changed["entries"][1]["index"], 1);  // indices name entries of the whole list
  // Of entries 0 to 4 this page holds only entry 3, so entry 4 is still to come and hasMore is
  // true.
  auto paged = call("native_get_folder_entries", {{"sessionId", sessionId}, {"filter", "all"}, {"start", 3}, {"limit", 1}});
  ASSERT_TRUE(paged);
  EXPECT_EQ((*paged)["entries"].size(), 1u);
  EXPECT_EQ((*paged)["hasMore"], true);
  // A start past the end is no error: 99 is brought back to 5, the number of entries.
  auto beyond = call("native_get_folder_entries", {{"sessionId", sessionId}, {"filter", "all"}, {"start", 99}});
  EXPECT_EQ((*beyond)["start"], 5);
  EXPECT_EQ((*beyond)["hasMore"], false);
}

// A pair is named only by session id and index, never by a path. The test opens one valid pair,
// then checks that each kind of wrong reference gets its own message.
TEST_F(FolderCommands, OpensOnlyPairsOfItsOwnSession) {
  // The left file begins with the three-byte UTF-8 byte order mark, which must be gone from the
  // content returned below.
  write(left / "a.txt", "\xEF\xBB\xBFleft\n");
  write(right / "a.txt", "right\n");
  write(left / "only.txt", "x");
  const std::string sessionId = compare();
  // Entry 0 is the differing pair, entry 1 the left-only file.
  auto text = call("native_open_folder_pair", {{"sessionId", sessionId}, {"index", 0}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ((*text)["kind"], "text");
  EXPECT_EQ((*text)["left"]["content"], "left\n");
  EXPECT_EQ((*text)["right"]["content"], "right\n");
  EXPECT_EQ((*text)["left"]["filename"], "a.txt");

  struct Refusal {
    const char* why;
    Json args;
    std::string_view message;
  };
  // With two entries the valid indices are 0 and 1, so 2 is the first one outside the session.
  const std::vector<Refusal> refusals = {
      {"an index past the session's entries", {{"sessionId", sessionId}, {"index", 2}}, kEntryNotInSessionMessage},
      {"a file on one side only", {{"sessionId", sessionId}, {"index", 1}}, kEntryNotPairedMessage},
      {"a session that is gone", {{"sessionId", "folder-session-0"}, {"index", 0}}, kFolderSessionExpiredMessage},
  };
  for (const auto& r : refusals) {
    auto answer = call("native_open_folder_pair", r.args);
    ASSERT_FALSE(answer) << r.why;
    EXPECT_EQ(answer.error(), r.message) << r.why;
  }
  auto ungranted = call("native_start_folder_comparison", {{"leftToken", "L"}, {"rightToken", "/etc"}});
  ASSERT_FALSE(ungranted);
  EXPECT_EQ(ungranted.error(), kFolderNotGrantedMessage);
}

// Both files are one byte over kMaxPagePairFileBytes, the nearest size that must be answered with
// source ids instead of content.
TEST_F(FolderCommands, APairBeyondThePageOpensAsLargeTextSources) {
  // Sparse: a length and no disk space.
  for (const auto& root : {left, right}) {
    // resize_file needs an existing file, so an empty one is created and closed first. Both sides
    // then read as equal zeros, which makes them one identical pair at index 0.
    std::ofstream(root / "big.log", std::ios::binary).close();
    fs::resize_file(root / "big.log", kMaxPagePairFileBytes + 1);
  }
  const std::string sessionId = compare();
  auto opened = call("native_open_folder_pair", {{"sessionId", sessionId}, {"index", 0}});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ((*opened)["kind"], "large");
  EXPECT_EQ((*opened)["left"]["size"], kMaxPagePairFileBytes + 1);
  EXPECT_EQ((*opened)["left"]["filename"], "big.log");
  // The sources are the engine's own, under fresh ids.
  auto admitted = engine.admitJob((*opened)["left"]["sourceId"].get<std::string>(),
                                  (*opened)["right"]["sourceId"].get<std::string>(), false);
  EXPECT_TRUE(admitted) << (admitted ? "" : admitted.error());
}

// Changes the trees in the gap between listing and reading. It calls compareFolderTrees directly,
// because its progress callback gives a fixed point at which to do so.
TEST_F(FolderCommands, AFileReplacedByALinkAfterTheWalkIsASkipNotARead) {
  write(left / "a.txt", "same");
  write(right / "a.txt", "same");
  write(left / "b.txt", "bb");
  // Holds the same bytes as left/a.txt, so reading through the link would report the pair as
  // identical and the checks below would fail.
  write(dir.path() / "outside.txt", "same");
  std::atomic<bool> cancelled{false};
  auto result = compareFolderTrees(left.string(), right.string(), cancelled,
                                   [&](std::string_view stage, std::uint64_t done, std::uint64_t) {
                                     // The first "comparing" report, with nothing done yet, comes
                                     // when both listings exist and a.txt has not been read. A
                                     // second such report would do no harm: remove accepts a
                                     // missing file, and the link is removed before it is made
                                     // again.
                                     if (stage != "comparing" || done != 0) return;
                                     fs::remove(right / "a.txt");
                                     fs::create_symlink(dir.path() / "outside.txt", right / "a.txt");
                                     fs::remove(left / "b.txt");
                                   });
  ASSERT_TRUE(result) << result.error();
  // left/a.txt can still be read, so it stays as left-only. b.txt was listed on the left alone and
  // is now gone, so it leaves a skip and no entry.
  ASSERT_EQ(result->entries.size(), 1u);
  EXPECT_EQ(result->entries[0].name, "a.txt");
  EXPECT_EQ(result->entries[0].status, FolderEntryStatus::LeftOnly);
  ASSERT_EQ(result->skips.size(), 2u);
  EXPECT_EQ(result->skips[0].path, "b.txt");
  EXPECT_EQ(result->skips[0].side, FolderSide::Left);
  EXPECT_EQ(result->skips[1].path, "a.txt");
  EXPECT_EQ(result->skips[1].side, FolderSide::Right);
  EXPECT_FALSE(result->skips[1].detail.empty());
}

TEST_F(FolderCommands, CancellingMidWalkLeavesNothingRunning) {
  // 40 folders of 50 files make 2000 files on the left; the right stays empty.
  for (int d = 0; d < 40; ++d)
    for (int f = 0; f < 50; ++f) write(left / std::to_string(d) / (std::to_string(f) + ".txt"), "x");
  // Straight through the job: the flag set while walking ends it cancelled.
  std::atomic<bool> cancelled{false};
  auto direct = compareFolderTrees(left.string(), right.string(), cancelled, [&](std::string_view stage, std::uint64_t, std::uint64_t) {
    if (stage == "walking") cancelled = true;
  });
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error(), kFolderWalkCancelledMessage);

  // Through the commands: the job is held while walking until the cancel came.
  std::atomic<bool> cancelSent{false};
  // Holds the worker for up to 2000 sleeps of 1 ms, so that the job cannot finish the walk before
  // the cancel command is sent. The limit keeps a failing test from hanging.
  comparisons->setStageHookForTesting([&](std::string_view stage) {
    for (int i = 0; stage == "walking" && !cancelSent && i < 2000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  auto started = call("native_start_folder_comparison", {{"leftToken", "L"}, {"rightToken", "R"}});
  ASSERT_TRUE(started);
  const std::string jobId = (*started)["jobId"];
  ASSERT_TRUE(call("native_cancel_folder_job", {{"jobId", jobId}}));
  // Set only after the cancel command has answered, so a worker released by this flag goes on with
  // the cancellation already requested.
  cancelSent = true;
  const Json status = waitForTerminal(jobId);
  EXPECT_EQ(status["phase"], "cancelled") << status.dump();
  EXPECT_TRUE(status["sessionId"].is_null());
  // A final phase does not yet mean that the worker has ended, so the count gets 200 more rounds
  // of 5 ms to reach zero.
  for (int i = 0; i < 200 && comparisons->runningWorkers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(comparisons->runningWorkers(), 0u);
  auto released = call("native_release_folder_job", {{"jobId", jobId}});
  EXPECT_TRUE(released);
  // Releasing forgets the job, so its id is now refused.
  EXPECT_FALSE(call("native_get_folder_job_status", {{"jobId", jobId}}));
}

// Uses no fixture, because the table has to be destroyed in the middle of the test while the
// engine, the comparisons and the folder live on.
TEST(FolderCommandsShutdown, ClosingTheTableCancelsAndJoinsARunningJob) {
  TempDir dir;
  for (int f = 0; f < 20; ++f) write(dir.path() / "left" / (std::to_string(f) + ".txt"), "x");
  fs::create_directories(dir.path() / "right");
  NativeEngineState engine;
  auto comparisons = std::make_shared<FolderComparisons>();
  // Guards jobId, which the test thread writes while the worker may be reading it in the hook.
  std::mutex mutex;
  std::string jobId;
  std::atomic<bool> sawCancel{false};
  // The job waits in its walk until it is told to stop, as a long walk would.
  comparisons->setStageHookForTesting([&](std::string_view stage) {
    if (stage != "walking") return;
    // Until jobId is filled in, the hook just waits. Its 5000 rounds of 1 ms exceed the 4 seconds
    // allowed below, so a table that joined without cancelling would fail on time as well as on
    // sawCancel.
    for (int i = 0; i < 5000 && !sawCancel; ++i) {
      {
        std::lock_guard lock(mutex);
        if (!jobId.empty()) {
          auto job = comparisons->job(jobId);
          if (job && job->cancel->load()) sawCancel = true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto started = std::chrono::steady_clock::now();
  {
    CommandTable table;
    registerFolderComparisonCommands(table, engine, comparisons, [&](std::string_view token) -> std::optional<fs::path> {
      return dir.path() / (token == "L" ? "left" : "right");
    });
    auto answer = test_support::callAndWait(table, "native_start_folder_comparison", {{"leftToken", "L"}, {"rightToken", "R"}});
    ASSERT_TRUE(answer);
    // Declared after the table, so the lock is released before the table's destructor runs. Held
    // any longer, it would block the hook on the mutex while the table waits for that same worker.
    std::lock_guard lock(mutex);
    jobId = (*answer)["jobId"];
  }
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(comparisons->runningWorkers(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  // The job's record belongs to comparisons and can still be read after the table is gone.
  EXPECT_EQ(comparisons->job(jobId)->phase, JobPhase::Cancelled);
}

// Calls walkTree directly with a flag that stays false, so neither failure can come from a
// cancellation.
TEST(FolderWalk, RefusesWhatIsNotAFolderAndBoundsTheFileCount) {
  TempDir dir;
  dir.write("file", "x");
  std::atomic<bool> never{false};
  auto notFolder = walkTree(dir.str() + "/file", FolderSide::Left, never);
  ASSERT_FALSE(notFolder);
  EXPECT_TRUE(notFolder.error().starts_with(kFolderOpenFailedMessage));
  dir.write("second", "y");
  // The limit of 1 meets two files, and the walk fails as a whole instead of returning a shortened
  // list.
  auto bounded = walkTree(dir.str(), FolderSide::Left, never, nullptr, 1);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error(), tooManyWalkedFilesMessage(1));
}

}  // namespace
}  // namespace velmaris
