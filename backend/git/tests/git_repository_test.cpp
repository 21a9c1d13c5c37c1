/*
 * Checks the repository reads in two layers. The pure parts, logCount, parseLog, checkRevision and
 * diffArguments, are fed tables of input and expected output. openRepository, readLog and readDiff
 * then run against real repositories made by the fixture, whose fixed author and date make the
 * answers predictable. For failures that are hard to provoke, a shell script named git takes the
 * place of the real one, by making its folder the whole search path. The tests share no
 * repository, but they do share the process's HOME, which is set once before the first of them.
 */
#include "git/git_repository.h"

#include <gtest/gtest.h>

#include "git_fixture.h"

namespace velmaris::git {
namespace {

namespace fs = std::filesystem;
using testing::makeRepository;
using testing::mustGit;
using testing::mustShell;
using testing::TempDir;
using testing::trimmed;
using testing::writeFile;
using testing::writeScript;

// Runs during static initialization, because googletest wants its environments registered before
// the tests start. googletest owns the object and deletes it, so nothing here may. It applies to
// all tests linked into the same program.
const ::testing::Environment* const kHome = ::testing::AddGlobalTestEnvironment(new testing::IsolatedHome);

GitEnvironment systemEnvironment() { return GitEnvironment::fromProcess(); }

TEST(LogCount, DefaultsAndBounds) {
  struct Case {
    std::optional<std::uint32_t> limit;
    std::uint32_t count;
  };
  // Absent means 50, while 0 is a real value and is raised to 1. 200 is the last value kept; 201
  // and even the largest 32-bit value come down to 200. The 999 in the failure text below only
  // labels the absent case.
  const Case cases[] = {{std::nullopt, 50}, {0, 1}, {1, 1}, {200, 200}, {201, 200}, {500, 200}, {4294967295u, 200}};
  for (const auto& c : cases) EXPECT_EQ(logCount(c.limit), c.count) << c.limit.value_or(999);
}

TEST(ParseLog, SplitsOnlyOnTheTwoSeparatorBytes) {
  // The separators are strings of their own because a hex escape takes in all hex digits that
  // follow: written in one literal, "\x1Fa" would not be the separator and an a.
  const std::string us = "\x1F";
  const std::string rs = "\x1E";
  // Builds one record as git prints it: five fields with 0x1F between them and 0x1E at the end.
  // The short hash is the first seven characters, so "0123456789abcdef" gives "0123456".
  auto record = [&](std::string sha, std::string subject) {
    return sha + us + sha.substr(0, 7) + us + subject + us + "山田 太郎" + us + "2024-05-06T07:08:09+09:00" + rs;
  };
  struct Case {
    const char* why;
    std::string out;
    std::vector<std::string> subjects;
  };
  // git puts a newline after each record, which would otherwise become the first character of the
  // next sha. In the case with four fields, x, y, z and w are dropped together, and the complete
  // record after them is still read.
  const Case cases[] = {
      {"nothing", "", {}},
      {"git's newline between records is trimmed",
       record("aaaaaaaaaa", "一つ目") + "\n" + record("bbbbbbbbbb", "二つ目"),
       {"一つ目", "二つ目"}},
      {"pipes, tabs and inner spaces stay", record("aaaaaaaaaa", "a | b\tc  d"), {"a | b\tc  d"}},
      {"a record with four fields is skipped", "x" + us + "y" + us + "z" + us + "w" + rs + record("cccccccccc", "残る"),
       {"残る"}},
      {"fields beyond the fifth are ignored", "s" + us + "h" + us + "件名" + us + "a" + us + "d" + us + "extra" + rs,
       {"件名"}},
      {"blank records are skipped", rs + "\n  \n" + rs + record("dddddddddd", "後"), {"後"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> subjects;
    // The table compares subjects only, since it is about where records and fields are cut. The
    // other fields are checked on a single record after the loop.
    for (const auto& entry : parseLog(c.out)) subjects.push_back(entry.subject);
    EXPECT_EQ(subjects, c.subjects) << c.why;
  }
  auto entries = parseLog(record("0123456789abcdef", "件名"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].sha, "0123456789abcdef");
  EXPECT_EQ(entries[0].shortSha, "0123456");
  EXPECT_EQ(entries[0].author, "山田 太郎");
  EXPECT_EQ(entries[0].date, "2024-05-06T07:08:09+09:00");
}

TEST(CheckRevision, RefusesWhatGitCouldReadAsSomethingElse) {
  struct Case {
    const char* why;
    std::string revision;
    std::string error;  // empty: accepted
  };
  // 255 bytes is the longest revision accepted, and 256 the shortest one refused for its length.
  // The limit counts bytes, so non-ASCII names reach it with fewer characters.
  const std::string longest(kRevisionByteLimit - 1, 'a');
  const std::string tooLong(kRevisionByteLimit, 'a');
  // The accepted 機能/検索 means that non-ASCII text as such cannot be refused, so the check has to
  // tell characters apart: U+0085 and U+3000 are several bytes each in UTF-8. The NUL case gives
  // its length of 3, because without it the string would end after the a and be accepted. "a\xC3"
  // ends in a lead byte with nothing after it. Except for the empty and the overlong revision, the
  // message repeats what was refused.
  const Case cases[] = {
      {"a full hash", "0123456789abcdef0123456789abcdef01234567", ""},
      {"ancestry and ranges", "main~2^1..topic@{1}", ""},
      {"non-ASCII branch names", "機能/検索", ""},
      {"one byte under the limit", longest, ""},
      {"empty", "", std::string(kEmptyRevisionMessage)},
      {"at the limit", tooLong, std::string(kLongRevisionMessage)},
      {"an option", "--output=/tmp/x", std::string(kOptionRevisionPrefix) + "--output=/tmp/x"},
      {"a lone hyphen", "-", std::string(kOptionRevisionPrefix) + "-"},
      {"a space", "a b", std::string(kBadCharacterRevisionPrefix) + "a b"},
      {"a tab", "a\tb", std::string(kBadCharacterRevisionPrefix) + "a\tb"},
      {"a newline", "a\n", std::string(kBadCharacterRevisionPrefix) + "a\n"},
      {"an ideographic space", "a\u3000b", std::string(kBadCharacterRevisionPrefix) + "a\u3000b"},
      {"next line U+0085", "a\u0085b", std::string(kBadCharacterRevisionPrefix) + "a\u0085b"},
      {"no-break space", "a\u00A0b", std::string(kBadCharacterRevisionPrefix) + "a\u00A0b"},
      {"DEL", "a\x7F", std::string(kBadCharacterRevisionPrefix) + "a\x7F"},
      {"a C1 control", "a\u0090", std::string(kBadCharacterRevisionPrefix) + "a\u0090"},
      {"NUL", std::string("a\0b", 3), std::string(kBadCharacterRevisionPrefix) + std::string("a\0b", 3)},
      {"invalid UTF-8", "a\xC3", std::string(kBadCharacterRevisionPrefix) + "a\xC3"},
  };
  for (const auto& c : cases) {
    auto checked = checkRevision(c.revision);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.why;
  }
}

TEST(DiffArguments, EachTargetKind) {
  using Kind = DiffTarget::Kind;
  // The first two keep the repository's configuration from starting a diff or conversion program,
  // and --ignore-submodules=dirty keeps git from looking for changes inside the work trees of
  // submodules.
  const std::vector<std::string> common = {"--no-ext-diff", "--no-textconv", "--no-color", "--ignore-submodules=dirty",
                                           "--submodule=short"};
  // Puts the common options between head and tail. For the range this gives diff, the five common
  // options, then --end-of-options, v1, v2 and "--". The order matters: after --end-of-options git
  // no longer reads an option, and "--" marks what stands before it as revisions, not paths.
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail = {}) {
    head.insert(head.end(), common.begin(), common.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    DiffTarget target;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{Kind::Unstaged}, with({"diff"})},
      {{Kind::Staged}, with({"diff", "--staged"})},
      {{Kind::Working}, with({"diff", "HEAD"})},
      {{Kind::Commit, "abc123"}, with({"show", "--format=", "--patch"}, {"--end-of-options", "abc123", "--"})},
      {{Kind::Range, "", "v1", "v2"}, with({"diff"}, {"--end-of-options", "v1", "v2", "--"})},
  };
  for (const auto& c : cases) {
    auto args = diffArguments(c.target);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(*args, c.args);
  }
  // The first revision is valid, so the refusal shows that the second is checked as well.
  auto badTo = diffArguments({Kind::Range, "", "v1", "-p"});
  ASSERT_FALSE(badTo);
  EXPECT_EQ(badTo.error(), std::string(kOptionRevisionPrefix) + "-p");
}

TEST(RepositoryCheck, MessagesForWhatIsNotARepository) {
  TempDir dir;
  writeFile(dir.path() / "file.txt", "x");
  fs::create_directories(dir.path() / "plain");
  struct Case {
    const char* why;
    std::string path;
    std::string error;
  };
  // A file counts as a missing folder, not as a folder without .git. The empty path is refused
  // too, instead of standing for the working directory.
  const Case cases[] = {
      {"missing", (dir.path() / "missing").string(), std::string(kFolderMissingMessage)},
      {"empty path", "", std::string(kFolderMissingMessage)},
      {"a file", (dir.path() / "file.txt").string(), std::string(kFolderMissingMessage)},
      {"a folder without .git", (dir.path() / "plain").string(), std::string(kNotRepositoryMessage)},
  };
  const auto env = systemEnvironment();
  for (const auto& c : cases) {
    auto opened = openRepository(env, c.path);
    ASSERT_FALSE(opened) << c.why;
    EXPECT_EQ(opened.error(), c.error) << c.why;
    auto log = readLog(env, c.path, std::nullopt);
    ASSERT_FALSE(log) << c.why;
    EXPECT_EQ(log.error(), c.error) << c.why;
    // The empty braces give a target with its default kind, Unstaged. All three reads must report
    // the same text for a path, because each begins with the same repository check.
    auto diff = readDiff(env, c.path, {});
    ASSERT_FALSE(diff) << c.why;
    EXPECT_EQ(diff.error(), c.error) << c.why;
  }
}

TEST(OpenRepository, BranchAndHeadInTheStatesARepositoryCanBeIn) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  const auto env = systemEnvironment();
  // Asking git for the short hash keeps the test independent of the length git chooses.
  const std::string shortHead = trimmed(mustGit(repo, {"rev-parse", "--short", "HEAD"}));

  auto opened = openRepository(env, repo.string());
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->path, repo.string());
  EXPECT_EQ(opened->branch, "main");
  EXPECT_EQ(opened->head, shortHead);

  // Opening with a trailing slash still answers git's top level.
  auto slashed = openRepository(env, repo.string() + "/");
  ASSERT_TRUE(slashed) << slashed.error();
  EXPECT_EQ(slashed->path, repo.string());

  writeFile(repo / "README.md", "二つ目\n");
  mustGit(repo, {"commit", "-q", "-am", "二つ目"});
  // HEAD~1 is the first commit again, so the short hash taken before the second commit is the one
  // expected below.
  mustGit(repo, {"checkout", "-q", "--detach", "HEAD~1"});
  auto detached = openRepository(env, repo.string());
  ASSERT_TRUE(detached) << detached.error();
  EXPECT_EQ(detached->branch, std::nullopt);
  EXPECT_EQ(detached->head, shortHead);

  auto empty = dir.path() / "empty";
  fs::create_directories(empty);
  mustGit(empty, {"init", "-q", "-b", "main"});
  // A repository without commits opens normally: HEAD names a branch that does not exist yet, so
  // there is no hash to give, and that must not turn into an error.
  auto unborn = openRepository(env, empty.string());
  ASSERT_TRUE(unborn) << unborn.error();
  EXPECT_EQ(unborn->path, empty.string());
  EXPECT_EQ(unborn->head, std::nullopt);
}

TEST(OpenRepository, ALinkedWorktreeWithADotGitFile) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  // The worktree gets a new branch because git refuses to check out main a second time while the
  // repository itself has it checked out.
  mustGit(repo, {"worktree", "add", "-q", "-b", "topic", (dir.path() / "wt").string()});
  // Makes sure of the premise: .git is a file here, so a check that accepted only a directory
  // would refuse this folder.
  ASSERT_TRUE(fs::is_regular_file(dir.path() / "wt" / ".git"));
  auto opened = openRepository(systemEnvironment(), (dir.path() / "wt").string());
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->path, (dir.path() / "wt").string());
  EXPECT_EQ(opened->branch, "topic");
}

TEST(OpenRepository, GitsOwnErrorIsTheMessage) {
  TempDir dir;
  auto broken = dir.path() / "broken";
  // The .git entry exists, so the check of the folder passes and git itself has to fail, on a
  // target that is not there.
  writeFile(broken / ".git", "gitdir: " + (dir.path() / "nowhere").string() + "\n");
  auto opened = openRepository(systemEnvironment(), broken.string());
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("not a git repository"), std::string::npos) << opened.error();
  // Trimming changes nothing, so the message ends without the newline git prints after it.
  EXPECT_EQ(opened.error(), trimmed(opened.error()));
}

TEST(ReadLog, LimitsAndSubjects) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  // With the first commit and the one below there are 206, more than the cap of 200. A limit of
  // 500 that gives 200 entries therefore shows the cap and not the end of the history. A failed
  // commit ends the script with 1, which mustShell turns into an exception.
  mustShell(repo, "i=1; while [ $i -le 204 ]; do git commit -q --allow-empty -m \"c$i\" || exit 1; i=$((i+1)); done");
  mustGit(repo, {"commit", "-q", "--allow-empty", "-m", "a | b\tc\t|d"});
  const auto env = systemEnvironment();

  struct Case {
    std::optional<std::uint32_t> limit;
    std::size_t count;
  };
  for (const Case& c : {Case{0, 1}, Case{std::nullopt, 50}, Case{7, 7}, Case{500, 200}}) {
    auto log = readLog(env, repo.string(), c.limit);
    ASSERT_TRUE(log) << log.error();
    EXPECT_EQ(log->size(), c.count) << c.limit.value_or(999);
  }

  auto log = readLog(env, repo.string(), 3);
  ASSERT_TRUE(log) << log.error();
  // The newest commit comes first. The fixture gives all commits the same date, but in a line of
  // single parents git reaches a commit only through its child, so the order holds.
  EXPECT_EQ((*log)[0].subject, "a | b\tc\t|d");
  EXPECT_EQ((*log)[1].subject, "c204");
  EXPECT_EQ((*log)[0].sha, trimmed(mustGit(repo, {"rev-parse", "HEAD"})));
  EXPECT_EQ((*log)[0].shortSha, trimmed(mustGit(repo, {"rev-parse", "--short", "HEAD"})));
  EXPECT_EQ((*log)[0].author, "山田 太郎");
  EXPECT_EQ((*log)[0].date, "2024-05-06T07:08:09+09:00");
}

TEST(ReadDiff, EveryTargetKindOnOneRepository) {
  using Kind = DiffTarget::Kind;
  TempDir dir;
  auto repo = makeRepository(dir.path());
  const std::string first = trimmed(mustGit(repo, {"rev-parse", "HEAD"}));
  writeFile(repo / "README.md", "一行目\n二行目（改）\n三行目\n");
  mustGit(repo, {"commit", "-q", "-am", "二行目を変更"});
  const std::string second = trimmed(mustGit(repo, {"rev-parse", "HEAD"}));
  // From here on the three states differ: staged.txt is only in the index, and the fourth line of
  // README.md only in the work tree. Each of the patches below can be told by which of the two it
  // contains.
  writeFile(repo / "staged.txt", "ステージ済み\n");
  mustGit(repo, {"add", "staged.txt"});
  writeFile(repo / "README.md", "一行目\n二行目（改）\n三行目\n四行目\n");

  const auto env = systemEnvironment();
  // Uses EXPECT and falls back to an empty string, because the ASSERT macros can return only from
  // a function without a result.
  auto diff = [&](DiffTarget target) {
    auto patch = readDiff(env, repo.string(), target);
    EXPECT_TRUE(patch) << patch.error();
    return patch ? *patch : std::string();
  };
  const std::string unstaged = diff({Kind::Unstaged});
  EXPECT_NE(unstaged.find("+四行目"), std::string::npos);
  EXPECT_EQ(unstaged.find("staged.txt"), std::string::npos);

  const std::string staged = diff({Kind::Staged});
  EXPECT_NE(staged.find("+++ b/staged.txt"), std::string::npos);
  EXPECT_EQ(staged.find("四行目"), std::string::npos);

  // Compared with HEAD, the staged file and the unstaged line both appear.
  const std::string working = diff({Kind::Working});
  EXPECT_NE(working.find("+四行目"), std::string::npos);
  EXPECT_NE(working.find("+++ b/staged.txt"), std::string::npos);

  const std::string commit = diff({Kind::Commit, second});
  // The patch must begin with its first file: --format= leaves out the commit's hash, author and
  // message.
  EXPECT_TRUE(commit.starts_with("diff --git a/README.md b/README.md\n")) << commit;
  EXPECT_NE(commit.find("-二行目\n+二行目（改）\n"), std::string::npos);

  const std::string range = diff({Kind::Range, "", first, second});
  // second is the direct child of first, so the range between them holds the same change as the
  // commit.
  EXPECT_EQ(range, commit);

  // The name is well formed and passes checkRevision, so the refusal comes from git. The generic
  // message would mean that git's own text was lost on the way.
  auto unknown = readDiff(env, repo.string(), {Kind::Commit, "0000000deadbeef"});
  ASSERT_FALSE(unknown);
  EXPECT_FALSE(unknown.error().empty());
  EXPECT_NE(unknown.error(), kGitFailedMessage);
}

TEST(ReadDiff, InvalidUtf8InTheOutputIsReplaced) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  // The byte E9 starts a longer UTF-8 sequence, and the newline after it breaks that off. The file
  // is staged because a plain git diff does not show an untracked one.
  writeFile(repo / "latin1.txt", "caf\xE9\n");
  mustGit(repo, {"add", "latin1.txt"});
  auto patch = readDiff(systemEnvironment(), repo.string(), {DiffTarget::Kind::Staged});
  ASSERT_TRUE(patch) << patch.error();
  EXPECT_NE(patch->find("+caf\uFFFD\n"), std::string::npos) << *patch;
}

// A stand-in for git that leaves a mark when it runs.
struct MarkingGit {
  TempDir bin;
  // Initialized from bin, so bin has to stay declared before it.
  fs::path marker = bin.path() / "ran";
  MarkingGit() { writeScript(bin.path() / "git", "echo \"$@\" >> '" + marker.string() + "'"); }
  // The folder of the script is the whole search path, so the system's git cannot be picked
  // instead.
  GitEnvironment environment() const { return GitEnvironment{bin.str()}; }
};

TEST(ReadDiff, ARevisionThatLooksLikeAnOptionNeverReachesGit) {
  using Kind = DiffTarget::Kind;
  TempDir dir;
  auto repo = makeRepository(dir.path());
  MarkingGit git;
  // Had git received this as an option, it would have written the patch to that file, which is the
  // second trace looked for below.
  const std::string output = "--output=" + (dir.path() / "written").string();
  for (const DiffTarget& target : {DiffTarget{Kind::Commit, output}, DiffTarget{Kind::Range, "", "HEAD", output},
                                   DiffTarget{Kind::Range, "", "-R", "HEAD"}}) {
    auto patch = readDiff(git.environment(), repo.string(), target);
    ASSERT_FALSE(patch);
    EXPECT_TRUE(patch.error().starts_with(kOptionRevisionPrefix)) << patch.error();
  }
  // Not even a preparatory git call may have run: the revisions are refused before the first
  // program starts.
  EXPECT_FALSE(fs::exists(git.marker));
  EXPECT_FALSE(fs::exists(dir.path() / "written"));
  // The stand-in does run for an ordinary revision, so the check above means something.
  (void)readDiff(git.environment(), repo.string(), {Kind::Commit, "HEAD"});
  EXPECT_TRUE(fs::exists(git.marker));
}

TEST(RunGit, MissingGitOnTheSearchPath) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  // A program called git inside the repository is not git, even with "." on the path.
  writeScript(repo / "git", "touch planted-git-ran");
  // Declared after dir, so it is destroyed first and the process has left the folder before the
  // folder is removed.
  testing::InFolder inside(repo);
  // The last path has a dot, a relative folder and an empty entry after the final colon. Each
  // would lead into the current folder or below it, where the planted script waits.
  for (const std::string& searchPath : {std::string("/nonexistent"), std::string(), std::string(".:bin:")}) {
    GitEnvironment env{searchPath};
    auto opened = openRepository(env, repo.string());
    ASSERT_FALSE(opened) << searchPath;
    EXPECT_EQ(opened.error(), kGitMissingMessage);
    auto log = readLog(env, repo.string(), 1);
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error(), kGitMissingMessage);
  }
  EXPECT_FALSE(fs::exists(repo / "planted-git-ran"));
}

TEST(RunGit, ErrorsFromAStandInGit) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  TempDir bin;
  struct Case {
    const char* why;
    std::string script;
    std::string error;
  };
  // readLog calls git more than once, and the scripts tell the query for filter names by
  // get-regexp in its arguments. In the last three cases the other calls would print ok, so the
  // error can come only from that query, and the log is not read after it fails. \377 is octal for
  // the byte 255, which does not occur in UTF-8.
  const Case cases[] = {
      {"stderr trimmed", "echo '  fatal: 壊れています  ' >&2; exit 128", "fatal: 壊れています"},
      {"silent failure", "exit 2", std::string(kGitFailedMessage)},
      {"failing filter query", "case \"$*\" in *get-regexp*) echo 'bad config' >&2; exit 3;; esac; echo ok",
       "bad config"},
      {"unsafe filter name", "case \"$*\" in *get-regexp*) printf 'filter.a=b.clean\\0'; exit 0;; esac; echo ok",
       std::string(kFilterNameUnsafeMessage)},
      {"unreadable filter names", "case \"$*\" in *get-regexp*) printf 'filter.\\377.clean\\0';; esac; echo ok",
       std::string(kFilterNamesUnreadableMessage)},
  };
  for (const auto& c : cases) {
    writeScript(bin.path() / "git", c.script);
    auto log = readLog(GitEnvironment{bin.str()}, repo.string(), 1);
    ASSERT_FALSE(log) << c.why;
    EXPECT_EQ(log.error(), c.error) << c.why;
  }
}

TEST(RunGit, TimeOut) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  TempDir bin;
  writeScript(bin.path() / "git", "sleep 20");
  // The second field is the time limit. The script would sleep for 20 s, so the answer after 200
  // ms has to come from the limit, and the message names that same value.
  GitEnvironment env{bin.str(), std::chrono::milliseconds(200)};
  auto log = readLog(env, repo.string(), 1);
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error(), timeoutMessage(std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace velmaris::git
