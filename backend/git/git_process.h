#pragma once
// Running the git executable: an argument vector, never a shell, with the
// options that keep a repository's configuration from running programs.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmaris::git {

// A git call that runs longer than this is killed; a diff of a large working
// tree on a slow disk stays well below it.
inline constexpr std::chrono::milliseconds kGitTimeout{60'000};
// Captured stdout plus stderr of one call; a patch beyond this would not be
// usable in the viewer anyway.
inline constexpr std::size_t kMaxGitOutputBytes = 64u * 1024 * 1024;

inline constexpr std::string_view kGitMissingMessage = "git コマンドが見つかりません。git をインストールしてください。";
inline constexpr std::string_view kGitStartFailedPrefix = "git の実行に失敗しました: ";
inline constexpr std::string_view kGitFailedMessage = "git がエラーを返しました";
inline constexpr std::string_view kFilterNamesUnreadableMessage = "git のフィルタ設定名を安全に読み取れません";
inline constexpr std::string_view kFilterNameUnsafeMessage = "git のフィルタ設定名を安全に上書きできません";
std::string timeoutMessage(std::chrono::milliseconds timeout);
std::string outputLimitMessage(std::size_t limit);

// Where git is looked for and how long a call may take. The default takes the
// search path of the running process.
struct GitEnvironment {
  std::string searchPath;
  std::chrono::milliseconds timeout = kGitTimeout;
  std::size_t maxOutputBytes = kMaxGitOutputBytes;

  static GitEnvironment fromProcess();
};

// The absolute path of `name` in the first absolute directory of `searchPath`
// that holds an executable file of that name. Relative and empty entries are
// skipped: they would resolve against the repository being read.
std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath);

struct ProgramRun {
  int exitCode = -1;  // the exit status, or -1 when ended by a signal
  std::string out;
  std::string err;
};

struct ProgramRequest {
  std::string program;  // an absolute path
  std::vector<std::string> args;  // without argv[0]
  std::string workingDirectory;
  std::vector<std::string> environment;  // NAME=value entries, the whole environment
  std::chrono::milliseconds timeout = kGitTimeout;
  std::size_t maxOutputBytes = kMaxGitOutputBytes;
};

// Starts the program with stdin from /dev/null and both output streams
// captured, and waits for it within the time-out. Start failures, time-outs and
// oversized output are failures; a non-zero exit is a ProgramRun.
Result<ProgramRun> runProgram(const ProgramRequest& request);

// The leading options of every git call.
std::vector<std::string> baseGitOptions();

// `-c name=value` pairs that switch off every configured filter driver, from
// the NUL-separated names `git config --name-only --null` printed.
Result<std::vector<std::string>> filterOverrides(std::string_view names);

// The text without ASCII whitespace at either end, as git's answers are read.
std::string trimSpace(std::string_view text);

// One git call in `workingDirectory`: the safety options, the filter override
// and `args`. Success is stdout with invalid UTF-8 replaced; a non-zero exit is
// a failure carrying git's stderr.
Result<std::string> runGit(const GitEnvironment& environment, const std::string& workingDirectory,
                           const std::vector<std::string>& args);

}  // namespace velmaris::git
