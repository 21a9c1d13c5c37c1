// git's refusals reach the user led by a Japanese sentence, with git's own
// text kept below it.
#include "git/git_error_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "git/git_repository.h"
#include "git_fixture.h"

namespace velmaris::git {
namespace {

namespace fs = std::filesystem;
using testing::makeRepository;
using testing::TempDir;
using testing::writeFile;
using testing::writeScript;

// Only the start of the sentence, for starts_with: what follows contains the path, which differs
// from run to run. The full wording is compared in the first test below.
constexpr std::string_view kOtherOwnerLead = "このリポジトリは別のユーザーが所有しているため";

TEST(ExplainGitError, LeadsTheCommonRefusalsAndKeepsGitsText) {
  struct Case {
    const char* why;
    std::string git;
    std::string lead;  // "" when git's text stays alone
  };
  // In the first case the path itself contains an apostrophe, so the command in the lead must keep
  // the form '/srv/it'\''s here', which a shell reads back as one argument. The last two cases
  // guard against matching too much: "ambiguous argument" alone is not enough, since the same
  // words also open a message about a name that is both a revision and a file.
  const Case cases[] = {
      {"another owner, with the path quoted for the shell",
       "fatal: detected dubious ownership in repository at '/srv/it's here'\nTo add an exception for this directory, "
       "call:\n\n\tgit config --global --add safe.directory '/srv/it'\\''s here'",
       "このリポジトリは別のユーザーが所有しているため、git が安全のために読み取りを拒否しました。信頼できるリポジトリなら、"
       "端末で git config --global --add safe.directory '/srv/it'\\''s here' を実行して安全な場所として登録してから開き直してください。"},
      {"bad revision", "fatal: bad revision 'nope'", "nope というリビジョンはこのリポジトリにありません。"},
      {"ambiguous argument of a diff",
       "fatal: ambiguous argument 'v9': unknown revision or path not in the working tree.\nUse '--' to separate paths",
       "v9 というリビジョンはこのリポジトリにありません。"},
      {"bad object of show", "fatal: bad object 1234abcd", "1234abcd というリビジョンはこのリポジトリにありません。"},
      {"a broken .git file", "fatal: not a git repository: /gone/.git/worktrees/wt",
       "git がこのフォルダをリポジトリとして読み取れませんでした。.git が壊れているか、.git が指す先が見つかりません。"},
      {"an option this git does not know", "error: unknown option `end-of-options'\nusage: git diff [<options>]",
       "この git は古いため使えません。git 2.24 以降に更新してください。"},
      {"anything else stays as git said it", "fatal: unable to read tree 0123", ""},
      {"an ambiguous argument that is not about revisions", "fatal: ambiguous argument 'x': both revision and filename",
       ""},
  };
  for (const auto& c : cases) {
    const std::string explained = explainGitError(c.git);
    // An empty lead expects the text back unchanged. Otherwise the expected result is the lead,
    // one newline and the whole of git's text, so nothing git said may be dropped.
    EXPECT_EQ(explained, c.lead.empty() ? c.git : c.lead + "\n" + c.git) << c.why;
  }
}

// A repository whose files belong to another user: git refuses it unless it
// is marked safe, and the refusal must not turn into a comparison of paths.
TEST(GitRefusals, ARepositoryOfAnotherOwner) {
  // Giving files to another user takes root, so an ordinary run skips this test instead of failing
  // it.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the repository to another user";
  using Kind = DiffTarget::Kind;
  TempDir dir;
  const fs::path repo = makeRepository(dir.path(), "their-repo");
  writeFile(repo / "README.md", "作業中の変更\n");
  // A numeric id needs no matching account, and differs from the 0 that git runs under here, which
  // is what makes git see a foreign owner.
  testing::mustShell(dir.path(), "chown -R 12345:12345 '" + repo.string() + "'");
  const GitEnvironment env = GitEnvironment::fromProcess();
  // The path is expected inside single quotes because this very line is handed to a shell further
  // down.
  const std::string expectedCommand = "git config --global --add safe.directory '" + repo.string() + "'";

  // The errors are gathered first and checked in one loop. A call that succeeds leaves "" or text
  // led by "answered: ", and neither passes the check for the lead.
  std::vector<std::pair<std::string, std::string>> errors;
  auto opened = openRepository(env, repo.string());
  errors.emplace_back("open", opened ? "" : opened.error());
  auto log = readLog(env, repo.string(), 5);
  errors.emplace_back("log", log ? "" : log.error());
  // The fields are filled in the order kind, sha, from, to, so a range leaves sha empty. HEAD does
  // exist in this repository, which leaves the owner as the reason for refusal.
  for (const DiffTarget& target : {DiffTarget{Kind::Unstaged}, DiffTarget{Kind::Staged}, DiffTarget{Kind::Working},
                                   DiffTarget{Kind::Commit, "HEAD"}, DiffTarget{Kind::Range, "", "HEAD", "HEAD"}}) {
    auto patch = readDiff(env, repo.string(), target);
    errors.emplace_back("diff " + std::to_string(static_cast<int>(target.kind)), patch ? "answered: " + *patch : patch.error());
  }
  for (const auto& [what, error] : errors) {
    EXPECT_TRUE(error.starts_with(kOtherOwnerLead)) << what << ": " << error;
    EXPECT_NE(error.find(expectedCommand), std::string::npos) << what << ": " << error;
    EXPECT_NE(error.find("\nfatal: detected dubious ownership"), std::string::npos) << what << ": " << error;
    // Outside a repository it accepts, git diff falls back to comparing two paths and mentions
    // --no-index. That text would hide the real reason from the user.
    EXPECT_EQ(error.find("no-index"), std::string::npos) << what << ": " << error;
  }

  // Marked safe as the message says, the same repository opens.
  // (in the HOME the product's git sees)
  testing::mustShell(dir.path(), "HOME='" + std::string(std::getenv("HOME")) + "' " + expectedCommand);
  // The files still belong to the other user. Only the safe.directory entry is new, so this shows
  // that the suggested command is enough.
  auto reopened = openRepository(env, repo.string());
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(reopened->branch, "main");
}

TEST(GitRefusals, ARevisionTheRepositoryDoesNotHave) {
  using Kind = DiffTarget::Kind;
  TempDir dir;
  const fs::path repo = makeRepository(dir.path());
  const GitEnvironment env = GitEnvironment::fromProcess();
  // The missing name is tried as a commit and at either end of a range, with HEAD as the valid
  // other end.
  for (const DiffTarget& target : {DiffTarget{Kind::Commit, "nope"}, DiffTarget{Kind::Range, "", "HEAD", "nope"},
                                   DiffTarget{Kind::Range, "", "nope", "HEAD"}}) {
    auto patch = readDiff(env, repo.string(), target);
    ASSERT_FALSE(patch);
    // A "--" follows the revisions on the command line, so git cannot take nope for a path and
    // answers "bad revision" rather than "ambiguous argument". The quotes around the name are gone
    // in the lead but stay in git's text.
    EXPECT_EQ(patch.error(), "nope というリビジョンはこのリポジトリにありません。\nfatal: bad revision 'nope'");
  }
}

TEST(GitRefusals, AGitTooOldForOurOptions) {
  TempDir dir;
  const fs::path repo = makeRepository(dir.path());
  TempDir bin;
  // What git before 2.24 answers to --end-of-options.
  writeScript(bin.path() / "git",
              "case \"$*\" in *end-of-options*) echo \"error: unknown option \\`end-of-options'\" >&2; "
              "echo 'usage: git show [<options>] <object>...' >&2; exit 129;; esac; exit 0");
  // A commit target is needed here: the unstaged, staged and working targets pass no
  // --end-of-options, and the script exits with 0 for a call without it.
  auto patch = readDiff(GitEnvironment{bin.str()}, repo.string(), {DiffTarget::Kind::Commit, "HEAD"});
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error(),
            "この git は古いため使えません。git 2.24 以降に更新してください。\nerror: unknown option `end-of-options'\n"
            "usage: git show [<options>] <object>...");
}

}  // namespace
}  // namespace velmaris::git
