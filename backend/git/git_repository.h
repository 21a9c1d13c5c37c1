#pragma once
// The reads of the repository viewer: identity, recent commits and patches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git_process.h"

namespace velmaris::git {

inline constexpr std::uint32_t kDefaultLogLimit = 50;
inline constexpr std::uint32_t kMaxLogLimit = 200;
// A revision of this many bytes or more is refused.
inline constexpr std::size_t kRevisionByteLimit = 256;

inline constexpr std::string_view kFolderMissingMessage = "フォルダが見つかりません";
inline constexpr std::string_view kNotRepositoryMessage = "このフォルダは git リポジトリではありません（.git が見つかりません）";
inline constexpr std::string_view kEmptyRevisionMessage = "リビジョンが空です";
inline constexpr std::string_view kLongRevisionMessage = "リビジョン名が長すぎます";
inline constexpr std::string_view kOptionRevisionPrefix = "リビジョンとして扱えません: ";
inline constexpr std::string_view kBadCharacterRevisionPrefix = "リビジョンに使えない文字が含まれています: ";

// The first step of every command: an existing folder with a .git entry
// (a directory, or the file of a linked worktree).
Status checkRepository(const std::string& path);

struct RepositoryInfo {
  std::string path;
  std::optional<std::string> branch;  // absent on a detached HEAD
  std::optional<std::string> head;    // absent before the first commit
};
Result<RepositoryInfo> openRepository(const GitEnvironment& environment, const std::string& path);

struct LogEntry {
  std::string sha;
  std::string shortSha;
  std::string subject;
  std::string author;
  std::string date;  // strict ISO 8601 author date
};
std::uint32_t logCount(std::optional<std::uint32_t> limit);
// Records end with 0x1E and fields are separated by 0x1F, so any other
// character of a subject is kept.
std::vector<LogEntry> parseLog(std::string_view out);
Result<std::vector<LogEntry>> readLog(const GitEnvironment& environment, const std::string& path,
                                      std::optional<std::uint32_t> limit);

struct DiffTarget {
  enum class Kind { Unstaged, Staged, Working, Commit, Range };
  Kind kind = Kind::Unstaged;
  std::string sha;   // Commit
  std::string from;  // Range
  std::string to;    // Range
};
Status checkRevision(std::string_view revision);
// The git arguments of a target, after its revisions passed checkRevision.
Result<std::vector<std::string>> diffArguments(const DiffTarget& target);
Result<std::string> readDiff(const GitEnvironment& environment, const std::string& path, const DiffTarget& target);

}  // namespace velmaris::git
