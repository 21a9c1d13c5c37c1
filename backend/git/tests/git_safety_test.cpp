// A repository's own configuration must not run programs while it is read.
#include <gtest/gtest.h>

#include "git/git_repository.h"
#include "git_fixture.h"

namespace velmaris::git {
namespace {

namespace fs = std::filesystem;
using Kind = DiffTarget::Kind;
using testing::makeRepository;
using testing::mustGit;
using testing::plainGit;
using testing::TempDir;
using testing::writeFile;
using testing::writeScript;

// Programs that leave a named marker in the folder when run.
class TrapFolder {
 public:
  explicit TrapFolder(const fs::path& dir) : dir_(dir / "traps") { fs::create_directories(dir_); }
  // The script touches its marker before the tail runs, so a run is recorded even when the tail
  // fails, as "exit 1" does. The returned path is what the tests put into configuration or the
  // environment. The marker path stands in single quotes, so it may hold spaces but no single
  // quote.
  std::string program(const std::string& name, const std::string& tail = "") {
    fs::path script = dir_ / name;
    writeScript(script, "touch '" + (dir_ / (name + ".ran")).string() + "'\n" + tail);
    return script.string();
  }
  // Cuts each marker back to its program's name, so "gpg.ran" gives "gpg". A program that ran
  // several times is listed once.
  std::vector<std::string> ran() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().extension() == ".ran") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting lets a test compare with a fixed list, which must
    // then be alphabetical.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Deletes the markers but keeps the scripts, so paths already configured still work and a later
  // run is recorded afresh.
  void reset() const {
    for (const auto& name : ran()) fs::remove(dir_ / (name + ".ran"));
  }

 private:
  fs::path dir_;
};

// Commit takes its revision in the second field, while Range leaves that empty and names two ends.
// HEAD~1 needs at least two commits.
std::vector<DiffTarget> everyTarget(const std::string& head) {
  return {{Kind::Unstaged}, {Kind::Staged}, {Kind::Working}, {Kind::Commit, head}, {Kind::Range, "", "HEAD~1", "HEAD"}};
}

// A failed ASSERT leaves only this helper; the calling test goes on to its marker check and still
// fails.
void readEverything(const fs::path& repo, const std::string& head) {
  const auto env = GitEnvironment::fromProcess();
  auto opened = openRepository(env, repo.string());
  ASSERT_TRUE(opened) << opened.error();
  auto log = readLog(env, repo.string(), 5);
  ASSERT_TRUE(log) << log.error();
  for (const auto& target : everyTarget(head)) {
    auto patch = readDiff(env, repo.string(), target);
    ASSERT_TRUE(patch) << patch.error();
  }
}

// Two commits of data.bin and notes.txt, then a change of each in the working tree
// and in the index, so every kind of read compares contents.
fs::path repositoryWithChanges(const fs::path& parent) {
  auto repo = makeRepository(parent);
  writeFile(repo / "data.bin", "version 1\n");
  writeFile(repo / "notes.txt", "メモ 1\n");
  mustGit(repo, {"add", "."});
  mustGit(repo, {"commit", "-q", "-m", "データ"});
  writeFile(repo / "data.bin", "version 2\n");
  writeFile(repo / "notes.txt", "メモ 2\n");
  mustGit(repo, {"add", "."});
  mustGit(repo, {"commit", "-q", "-m", "データ 2"});
  // Stages 3 and later writes 4, so notes.txt differs both between HEAD and the index (2 to 3) and
  // between the index and the working tree (3 to 4).
  writeFile(repo / "notes.txt", "メモ 3\n");
  mustGit(repo, {"add", "notes.txt"});
  writeFile(repo / "data.bin", "version 3 in the working tree\n");
  writeFile(repo / "notes.txt", "メモ 4\n");
  return repo;
}

TEST(Safety, ConfiguredFilterDriversDoNotRun) {
  TempDir dir;
  auto repo = repositoryWithChanges(dir.path());
  TrapFolder traps(dir.path());
  writeFile(repo / ".gitattributes", "*.bin filter=lfs\n*.txt filter=crypt\n");
  // Git prefers a filter's process command over its clean command. This one exits at once and the
  // filter is required, so a read that applied it would also end in an error.
  mustGit(repo, {"config", "filter.lfs.process", traps.program("lfs-process", "exit 1")});
  mustGit(repo, {"config", "filter.lfs.required", "true"});
  mustGit(repo, {"config", "filter.lfs.clean", traps.program("lfs-clean", "cat")});
  mustGit(repo, {"config", "filter.crypt.clean", traps.program("crypt-clean", "cat")});
  mustGit(repo, {"config", "filter.crypt.smudge", traps.program("crypt-smudge", "cat")});
  // Reached through an include, which the override query follows too.
  writeFile(repo / ".git" / "extra.config", "[filter \"Included\"]\n\tclean = " + traps.program("included-clean", "cat") +
                                                "\n");
  // Git resolves a relative include against the file that names it, here .git/config, so this
  // reaches .git/extra.config.
  mustGit(repo, {"config", "include.path", "extra.config"});
  writeFile(repo / ".gitattributes", "*.bin filter=lfs\n*.txt filter=crypt\nREADME.md filter=Included\n");
  writeFile(repo / "README.md", "変更\n");

  // Git left to itself runs them: the traps are live.
  plainGit(repo, {"diff"});
  // Without a live trap the empty list expected below would prove nothing, so the test stops here.
  ASSERT_FALSE(traps.ran().empty());
  traps.reset();

  const std::string head = testing::trimmed(mustGit(repo, {"rev-parse", "HEAD"}));
  readEverything(repo, head);
  EXPECT_EQ(traps.ran(), std::vector<std::string>{});

  // The read must also still see the change: the patch has to hold the raw working tree line, not
  // merely come back without an error.
  auto patch = readDiff(GitEnvironment::fromProcess(), repo.string(), {Kind::Unstaged});
  ASSERT_TRUE(patch) << patch.error();
  EXPECT_NE(patch->find("+version 3 in the working tree"), std::string::npos) << *patch;
}

TEST(Safety, FsmonitorDiffProgramsAndSignatureChecksDoNotRun) {
  TempDir dir;
  auto repo = repositoryWithChanges(dir.path());
  TrapFolder traps(dir.path());
  mustGit(repo, {"config", "core.fsmonitor", traps.program("fsmonitor")});
  mustGit(repo, {"config", "diff.external", traps.program("external")});
  mustGit(repo, {"config", "core.pager", traps.program("pager", "cat")});
  mustGit(repo, {"config", "pager.log", traps.program("log-pager", "cat")});
  mustGit(repo, {"config", "diff.evil.command", traps.program("driver-command")});
  mustGit(repo, {"config", "diff.conv.textconv", traps.program("textconv", "cat \"$1\"")});
  // A signed commit, so that showing signatures would call the signing program.
  const std::string gpg = traps.program("gpg",
                                        "case \"$*\" in *--verify*) echo '[GNUPG:] GOODSIG 1234 x' >&2; exit 0;; esac\n"
                                        "cat >/dev/null; echo '[GNUPG:] SIG_CREATED ' >&2\n"
                                        "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nZmFrZQ==\\n"
                                        "-----END PGP SIGNATURE-----\\n'");
  // The program is passed with -c because the configuration names it only afterwards. The commit
  // also takes the staged notes.txt, so HEAD then holds 3 while the working tree keeps 4.
  mustGit(repo, {"-c", "gpg.program=" + gpg, "commit", "-q", "-S", "--allow-empty", "-m", "署名付き"});
  mustGit(repo, {"config", "log.showSignature", "true"});
  mustGit(repo, {"config", "gpg.program", gpg});
  // The leading "!" makes git run the value as a shell command. Local reads ask for no
  // credentials, so this name is absent from the list expected of plain git.
  mustGit(repo, {"config", "credential.helper", "!" + traps.program("credential")});
  writeFile(repo / ".gitattributes", "*.txt diff=evil\n*.bin diff=conv\n");

  // Signing has already left the gpg marker. Clearing it means that "gpg" in the next list can
  // only come from the log checking the signature.
  traps.reset();
  plainGit(repo, {"diff"});
  // With external programs on, *.txt goes to the driver command and *.bin to diff.external, which
  // leaves no built-in diff to convert for. Turning them off is what brings textconv into play.
  plainGit(repo, {"diff", "--no-ext-diff"});
  plainGit(repo, {"log", "-1"});
  // The pager stays out of it anyway, git's output not being a terminal.
  ASSERT_EQ(traps.ran(), (std::vector<std::string>{"driver-command", "external", "fsmonitor", "gpg", "textconv"}));
  traps.reset();

  const std::string head = testing::trimmed(mustGit(repo, {"rev-parse", "HEAD"}));
  readEverything(repo, head);
  EXPECT_EQ(traps.ran(), std::vector<std::string>{});
}

TEST(Safety, TheLaunchingEnvironmentDoesNotRedirectGit) {
  TempDir dir;
  auto repo = makeRepository(dir.path());
  auto other = makeRepository(dir.path(), "other");
  TrapFolder traps(dir.path());
  // Only this repository gets the change, so finding it in the patch shows which of the two was
  // read.
  writeFile(repo / "README.md", "作業中\n");
  struct Variable {
    const char* name;
    std::string value;
  };
  const Variable variables[] = {
      {"GIT_DIR", (other / ".git").string()},
      {"GIT_WORK_TREE", other.string()},
      {"GIT_EXTERNAL_DIFF", traps.program("env-external")},
      {"GIT_PAGER", traps.program("env-pager")},
      {"GIT_CONFIG_PARAMETERS", "'core.fsmonitor'='" + traps.program("env-fsmonitor") + "'"},
  };
  // Set only once both repositories and the trap scripts exist, so the variables cannot affect the
  // git commands that build them.
  for (const auto& v : variables) ::setenv(v.name, v.value.c_str(), 1);
  auto opened = openRepository(GitEnvironment::fromProcess(), repo.string());
  auto patch = readDiff(GitEnvironment::fromProcess(), repo.string(), {Kind::Unstaged});
  // Cleared before the first assertion, since a failing ASSERT returns at once and would leave the
  // variables set for later tests in the same process.
  for (const auto& v : variables) ::unsetenv(v.name);

  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->path, repo.string());
  ASSERT_TRUE(patch) << patch.error();
  EXPECT_NE(patch->find("+作業中"), std::string::npos) << *patch;
  EXPECT_EQ(traps.ran(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmaris::git
