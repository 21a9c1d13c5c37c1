/*
 * Starts real programs through runProgram and compares exit code, output and error text with what
 * a small shell script was told to do. The limits on time and output size are set low per request,
 * so the tests reach them quickly. The rest covers what goes into a git call: findExecutable picks
 * the program, filterOverrides turns configured filter names into -c options, and baseGitOptions
 * supplies the options at the front. Scripts and files live in temporary folders, and one test
 * moves the whole process into such a folder for a while.
 */
#include "git/git_process.h"

#include <gtest/gtest.h>

#include <thread>

#include "git_fixture.h"

namespace velmaris::git {
namespace {

using testing::TempDir;
using testing::writeScript;

// Builds a request that runs a script with sh -c. The environment holds PATH alone, so a test that
// needs another variable adds it to the request.
ProgramRequest shell(const std::string& script, const std::string& dir, std::chrono::milliseconds timeout = kGitTimeout) {
  ProgramRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", script};
  request.workingDirectory = dir;
  request.environment = {"PATH=/usr/bin:/bin"};
  request.timeout = timeout;
  return request;
}

TEST(RunProgram, CapturesLargeOutputOnBothStreamsAtOnce) {
  TempDir dir;
  // Far more than a pipe buffer on each stream: reading only one would hang.
  auto run = runProgram(shell("head -c 3000000 /dev/zero | tr '\\0' o; head -c 2000000 /dev/zero | tr '\\0' e >&2; "
                              "head -c 1000000 /dev/zero | tr '\\0' o; exit 3",
                              dir.str()));
  ASSERT_TRUE(run) << run.error();
  // A program that ran and exited with 3 is still a successful result of runProgram. Judging the
  // exit code is left to the caller.
  EXPECT_EQ(run->exitCode, 3);
  // The 3,000,000 bytes written before the error output and the 1,000,000 after it add up to
  // 4,000,000, so reading must go on after the other stream has had its turn.
  EXPECT_EQ(run->out.size(), 4'000'000u);
  EXPECT_EQ(run->err.size(), 2'000'000u);
}

TEST(RunProgram, RunsInTheWorkingDirectoryWithOnlyTheGivenEnvironment) {
  TempDir dir;
  auto request = shell("pwd; echo \"[$HOME][$VELMARIS_PROBE]\"; read line; echo \"stdin:$line\"", dir.str());
  request.environment.push_back("VELMARIS_PROBE=ok");
  auto run = runProgram(request);
  ASSERT_TRUE(run) << run.error();
  // HOME is empty although the test process may have one, which shows that nothing is inherited.
  // The read meets end of file at once, so nothing follows "stdin:" and the script does not wait
  // for input.
  EXPECT_EQ(run->out, dir.str() + "\n[][ok]\nstdin:\n");
}

TEST(RunProgram, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  ProgramRequest request = shell("printf '%s\\n' \"$@\"", dir.str());
  // After -c and the script, sh takes the next argument as $0, so "sh" fills that place and "$@"
  // begins with the second one. If the arguments went through another shell on the way, the first
  // would create the file injected.
  request.args.insert(request.args.end(), {"sh", "$(touch injected)", "a b;c", "'q'"});
  auto run = runProgram(request);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, "$(touch injected)\na b;c\n'q'\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "injected"));
}

TEST(RunProgram, TimeOutKillsTheProgramAndWhatItStarted) {
  TempDir dir;
  auto started = std::chrono::steady_clock::now();
  // The limit strikes at 300 ms, while the background part would create late after 1 s and the
  // foreground would go on for 30 s.
  auto run = runProgram(shell("(sleep 1; touch late) & sleep 30", dir.str(), std::chrono::milliseconds(300)));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), timeoutMessage(std::chrono::milliseconds(300)));
  EXPECT_LT(took, std::chrono::seconds(3));
  // By now at least 1.8 s have passed since the start, more than the 1 s the background part
  // needs. If only the shell had been killed, late would exist.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "late"));
}

TEST(RunProgram, OversizedOutputIsRefused) {
  TempDir dir;
  auto request = shell("head -c 5000000 /dev/zero", dir.str());
  // 5,000,000 bytes meet a limit of 1,000,000. The run ends in an error that names the limit, not
  // in shortened output.
  request.maxOutputBytes = 1'000'000;
  auto run = runProgram(request);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), outputLimitMessage(1'000'000));
}

TEST(RunProgram, StartFailuresAreMessages) {
  TempDir dir;
  auto missingDir = runProgram(shell("true", (dir.path() / "gone").string()));
  ASSERT_FALSE(missingDir);
  EXPECT_TRUE(missingDir.error().starts_with(kGitStartFailedPrefix)) << missingDir.error();

  ProgramRequest notProgram = shell("true", dir.str());
  // A directory cannot be executed. This must come back as a failed start, not as a run with some
  // exit code.
  notProgram.program = dir.str();
  auto run = runProgram(notProgram);
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().starts_with(kGitStartFailedPrefix)) << run.error();
}

TEST(FindExecutable, TakesTheFirstAbsoluteDirectoryWithAnExecutable) {
  TempDir dir;
  auto first = dir.path() / "first";
  auto second = dir.path() / "second";
  writeScript(second / "git", "exit 0");
  testing::writeFile(first / "git", "not executable");
  std::filesystem::permissions(first / "git", std::filesystem::perms::owner_read);
  // A directory called git, to show that the right name is not enough.
  std::filesystem::create_directories(dir.path() / "first" / "git-dir" / "git");

  struct Case {
    const char* why;
    std::string searchPath;
    std::optional<std::string> found;
  };
  const std::string secondGit = (second / "git").string();
  const Case cases[] = {
      {"a file without the execute bit is skipped", first.string() + ":" + second.string(), secondGit},
      {"a trailing slash is fine", second.string() + "/", secondGit},
      {"empty entries mean the working directory and are skipped", "::" + second.string(), secondGit},
      {"relative entries are skipped", "second:" + second.string(), secondGit},
      {"a directory named git is not a program", (first / "git-dir").string(), std::nullopt},
      {"nothing found", "/nonexistent", std::nullopt},
      {"an empty search path", "", std::nullopt},
  };
  // The process now stands in a folder with an executable git of its own and a subfolder second.
  // Reading an empty or relative entry would find a program there, but under a path other than the
  // absolute one expected.
  testing::InFolder inside(dir.path());
  writeScript(dir.path() / "git", "exit 0");
  for (const auto& c : cases) EXPECT_EQ(findExecutable("git", c.searchPath), c.found) << c.why;
}

TEST(FilterOverrides, SwitchesOffEveryConfiguredFilter) {
  using std::string_literals::operator""s;
  struct Case {
    const char* why;
    std::string names;
    std::vector<std::string> overrides;
  };
  // The s suffix keeps the NUL bytes between the names; a plain literal would end at the first.
  // Commands are emptied, while required becomes false, because git fails on a required filter
  // that has no command.
  const Case cases[] = {
      {"no filters", "", {}},
      {"process emptied, required false",
       "filter.lfs.process\0filter.lfs.required\0"s,
       {"-c", "filter.lfs.process=", "-c", "filter.lfs.required=false"}},
      {"clean and smudge emptied; case of the subsection kept",
       "filter.Crypt.clean\0filter.Crypt.smudge\0"s,
       {"-c", "filter.Crypt.clean=", "-c", "filter.Crypt.smudge="}},
      {"dots and non-ASCII inside the subsection",
       "filter.a.b.日本.required\0"s,
       {"-c", "filter.a.b.日本.required=false"}},
      {"empty names between separators are skipped", "\0\0filter.x.clean\0"s, {"-c", "filter.x.clean="}},
  };
  for (const auto& c : cases) {
    auto overrides = filterOverrides(c.names);
    ASSERT_TRUE(overrides) << c.why;
    EXPECT_EQ(*overrides, c.overrides) << c.why;
  }
}

TEST(FilterOverrides, RefusesNamesThatCannotBeOverriddenSafely) {
  using std::string_literals::operator""s;
  // git splits a -c option at its first "=", so filter.a=b.clean= would set filter.a and leave the
  // real filter active. The valid name in front shows that one such name refuses the whole list.
  auto withEquals = filterOverrides("filter.ok.clean\0filter.a=b.clean\0"s);
  ASSERT_FALSE(withEquals);
  EXPECT_EQ(withEquals.error(), kFilterNameUnsafeMessage);
  auto invalid = filterOverrides("filter.\xff.clean\0"s);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), kFilterNamesUnreadableMessage);
}

TEST(BaseGitOptions, StartWithTheFixedSafetyOptions) {
  const std::vector<std::string> fixed = {"--no-pager",    "-c", "core.fsmonitor=false", "-c",
                                          "diff.external=", "-c", "core.pager=cat",      "-c",
                                          "log.showSignature=false"};
  auto options = baseGitOptions();
  // Checked first, because begin() + fixed.size() below must not run past the end. Further options
  // may follow the fixed ones.
  ASSERT_GE(options.size(), fixed.size());
  EXPECT_EQ(std::vector<std::string>(options.begin(), options.begin() + fixed.size()), fixed);
}

}  // namespace
}  // namespace velmaris::git
