// The commands as the page calls them: through the command table.
#include "git/git_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "git_fixture.h"
#include "test_support/command_call.h"

namespace velmaris {
namespace {

namespace fs = std::filesystem;
using git::testing::makeRepository;
using git::testing::mustGit;
using git::testing::TempDir;
using git::testing::trimmed;

// Each test gets a fresh fixture object from googletest, and so its own table with the commands
// registered in it. call hands a name and JSON arguments to that table and blocks until the answer
// is there, so the tests can read results in order. A test that needs another git environment
// builds its own table.
class GitCommands : public ::testing::Test {
 protected:
  GitCommands() { registerGitCommands(table_); }

  CommandResult call(std::string_view name, const Json& args) { return test_support::callAndWait(table_, name, args); }

  // Success gives the empty string, so comparing this with an expected message also fails when a
  // call that should be refused succeeds.
  static std::string errorOf(const CommandResult& result) { return result ? std::string() : result.error(); }

  CommandTable table_;
};

TEST_F(GitCommands, AnswerShapes) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  // The commit changes nothing, which the last check of this test relies on, and its subject holds
  // a pipe, a tab and spaces that must arrive untouched.
  mustGit(repo, {"commit", "-q", "--allow-empty", "-m", "件名 | タブ\tあり"});
  const std::string head = trimmed(mustGit(repo, {"rev-parse", "HEAD"}));

  auto opened = call("git_open_repository", {{"path", repo.string()}});
  ASSERT_TRUE(opened) << errorOf(opened);
  // The comparison is of serialized text, so the order of the keys counts too. Seven characters is
  // the length git abbreviates to in a repository this small.
  EXPECT_EQ(opened->dump(), Json({{"path", repo.string()}, {"branch", "main"}, {"head", head.substr(0, 7)}}).dump());

  auto log = call("git_log", {{"path", repo.string()}, {"limit", 1}});
  ASSERT_TRUE(log) << errorOf(log);
  ASSERT_EQ(log->size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : (*log)[0].items()) keys.push_back(key);
  // This order is not alphabetical: a JSON type that sorts its keys would put author first and
  // fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"sha", "short_sha", "subject", "author", "date"}));
  EXPECT_EQ((*log)[0]["sha"], head);
  EXPECT_EQ((*log)[0]["subject"], "件名 | タブ\tあり");

  // Without a limit the default applies; null counts as absent.
  auto unlimited = call("git_log", {{"path", repo.string()}, {"limit", nullptr}});
  ASSERT_TRUE(unlimited) << errorOf(unlimited);
  // The two are the first commit from makeRepository and the empty one made above, both well under
  // the default limit.
  EXPECT_EQ(unlimited->size(), 2u);

  mustGit(repo, {"checkout", "-q", "--detach"});
  auto detached = call("git_open_repository", {{"path", repo.string()}});
  ASSERT_TRUE(detached) << errorOf(detached);
  EXPECT_TRUE((*detached)["branch"].is_null());

  // The file is changed but not staged, so the line shows up in the unstaged patch.
  git::testing::writeFile(repo / "README.md", "変更\n");
  auto patch = call("git_diff", {{"path", repo.string()}, {"target", {{"kind", "unstaged"}}}});
  ASSERT_TRUE(patch) << errorOf(patch);
  ASSERT_TRUE(patch->is_string());
  EXPECT_NE(patch->get<std::string>().find("+変更"), std::string::npos);

  auto commit = call("git_diff", {{"path", repo.string()}, {"target", {{"kind", "commit"}, {"sha", head}}}});
  ASSERT_TRUE(commit) << errorOf(commit);
  // An empty commit has no patch and the commit header is not part of the answer, so the result is
  // exactly "". An empty patch is a success, not an error.
  EXPECT_EQ(*commit, "");
}

TEST_F(GitCommands, BadArgumentsAndFailures) {
  TempDir dir;
  auto repo = makeRepository(dir.path()).string();
  struct Case {
    const char* why;
    const char* command;
    Json args;
    std::string error;
  };
  // Errors of argument reading name the command and the argument, with a dot for nested fields, as
  // in target.sha. Those of the repository and revision checks come without that frame. 4294967296
  // is one more than the largest 32-bit value, 4294967295, and has to be refused rather than wrap
  // around to 0. The README.md path does exist, but is no folder, and dir is only the parent of
  // the repository, so it has no .git of its own.
  const Case cases[] = {
      {"missing path", "git_open_repository", Json::object(), argumentMessage("git_open_repository", "path", "指定されていません")},
      {"limit beyond 32 bits", "git_log", {{"path", repo}, {"limit", 4294967296ull}},
       argumentMessage("git_log", "limit", "32ビットの範囲を超えています")},
      {"target not an object", "git_diff", {{"path", repo}, {"target", "unstaged"}},
       argumentMessage("git_diff", "target", "オブジェクトが必要です")},
      {"unknown kind", "git_diff", {{"path", repo}, {"target", {{"kind", "stash"}}}},
       argumentMessage("git_diff", "target.kind", "\"stash\" は使用できません（unstaged, staged, working, commit, range）")},
      {"commit without sha", "git_diff", {{"path", repo}, {"target", {{"kind", "commit"}}}},
       argumentMessage("git_diff", "target.sha", "指定されていません")},
      {"range with a numeric end", "git_diff", {{"path", repo}, {"target", {{"kind", "range"}, {"from", "HEAD"}, {"to", 1}}}},
       argumentMessage("git_diff", "target.to", "文字列が必要ですが数値でした")},
      {"option as revision", "git_diff", {{"path", repo}, {"target", {{"kind", "commit"}, {"sha", "--output=x"}}}},
       "リビジョンとして扱えません: --output=x"},
      {"empty revision", "git_diff", {{"path", repo}, {"target", {{"kind", "range"}, {"from", ""}, {"to", "HEAD"}}}},
       "リビジョンが空です"},
      {"not a folder", "git_log", {{"path", repo + "/README.md"}}, "フォルダが見つかりません"},
      {"not a repository", "git_diff", {{"path", dir.str()}, {"target", {{"kind", "staged"}}}},
       "このフォルダは git リポジトリではありません（.git が見つかりません）"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    EXPECT_EQ(errorOf(result), c.error) << c.why;
  }
}

TEST_F(GitCommands, MissingGitIsReportedThroughTheTable) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  CommandTable table;
  registerGitCommands(table, [] { return git::GitEnvironment{"/nonexistent"}; });
  // get() waits for the reply, whichever thread it comes from, so the promise captured by
  // reference outlives its use. A second reply would make set_value throw.
  std::promise<CommandResult> promise;
  table.invoke("git_open_repository", {{"path", repo.string()}}, [&](CommandResult r) { promise.set_value(r); });
  auto result = promise.get_future().get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "git コマンドが見つかりません。git をインストールしてください。");
}

TEST_F(GitCommands, ClosingWhileGitRunsWaitsForItsAnswer) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  // A git that takes its time, so that the table goes while it runs.
  const fs::path bin = dir.path() / "slow-bin";
  fs::create_directories(bin);
  {
    // The block closes the stream before the script is used: Linux refuses to execute a file that
    // is still open for writing.
    std::ofstream script(bin / "git");
    script << "#!/bin/sh\nsleep 1\nexit 3\n";
  }
  fs::permissions(bin / "git", fs::perms::owner_all);
  // The callbacks hold these by shared_ptr, so a late reply would still find valid memory after
  // the inner block has ended.
  auto replies = std::make_shared<std::atomic<int>>(0);
  auto answer = std::make_shared<std::optional<CommandResult>>();
  auto started = std::make_shared<std::atomic<bool>>(false);
  {
    CommandTable table;
    // The flag goes up when the environment is asked for. The slow git can be found only through
    // the path returned here, so the table is destroyed with the call already under way.
    registerGitCommands(table, [bin, started] {
      started->store(true);
      return git::GitEnvironment{bin.string()};
    });
    table.invoke("git_log", {{"path", repo.string()}}, [replies, answer](CommandResult r) {
      // fetch_add returns the count before the addition: the first reply sees 0 and is stored, a
      // second would see 1 and only raise the count, which the check for exactly one reply then
      // catches.
      if (replies->fetch_add(1) == 0) *answer = std::move(r);
    });
    while (!started->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The table joined the call before it went: the answer is there, once.
  EXPECT_EQ(replies->load(), 1);
  ASSERT_TRUE(answer->has_value());
  EXPECT_FALSE(**answer);
  EXPECT_FALSE((**answer).error().empty());
}

}  // namespace
}  // namespace velmaris
