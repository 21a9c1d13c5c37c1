/*
 * Answers the viewer's questions about a repository by building git arguments, running them
 * through runGit and parsing the text that comes back. The three readers first test the folder
 * with checkRepository, so a wrong path is reported without starting git. Log records travel in a
 * format with control characters as separators, which readLog requests and parseLog takes apart.
 * For a diff, diffArguments validates the revisions and places them behind a marker that ends
 * option parsing.
 */
#include "git_repository.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "base/utf8.h"

namespace velmaris::git {
namespace {

constexpr char kUnitSeparator = '\x1F';
constexpr char kRecordSeparator = '\x1E';

// Constant data without destructors, like the leading options.
constexpr std::array<std::string_view, 5> kCommonDiffOptions = {"--no-ext-diff", "--no-textconv", "--no-color",
                                                                "--ignore-submodules=dirty", "--submodule=short"};

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Unicode White_Space.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Covers the C0 range with NUL, DEL and the C1 range. A NUL matters in particular, as it would cut
// the argument short when git is started.
bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

Status checkRepository(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return Failure{std::string(kFolderMissingMessage)};
  std::error_code error;
  // .git may be a directory or a file, as in linked worktrees, so existence is enough. A subfolder
  // of a repository has none of its own and is refused. With the error code overload a lookup
  // error counts as not found instead of throwing.
  if (!std::filesystem::exists(std::filesystem::path(path) / ".git", error))
    return Failure{std::string(kNotRepositoryMessage)};
  return success();
}

Result<RepositoryInfo> openRepository(const GitEnvironment& environment, const std::string& path) {
  if (auto checked = checkRepository(path); !checked) return checked.failure();
  auto top = runGit(environment, path, {"rev-parse", "--show-toplevel"});
  if (!top) return top.failure();
  RepositoryInfo info;
  info.path = trimSpace(*top);
  if (info.path.empty()) info.path = path;
  // Failures of this call and the next are dropped on purpose: in a repository without commits
  // HEAD does not resolve, yet the repository still opens.
  if (auto branch = runGit(environment, path, {"rev-parse", "--abbrev-ref", "HEAD"})) {
    info.branch = nonEmpty(trimSpace(*branch));
    // git prints the word HEAD instead of a branch name when HEAD is detached.
    if (info.branch == "HEAD") info.branch.reset();
  }
  if (auto head = runGit(environment, path, {"rev-parse", "--short", "HEAD"})) info.head = nonEmpty(trimSpace(*head));
  return info;
}

// No limit gives the default, 0 is raised to 1, and anything above the maximum is lowered to it.
std::uint32_t logCount(std::optional<std::uint32_t> limit) {
  std::uint32_t n = limit.value_or(kDefaultLogLimit);
  if (n == 0) return 1;
  return n > kMaxLogLimit ? kMaxLogLimit : n;
}

std::vector<LogEntry> parseLog(std::string_view out) {
  std::vector<LogEntry> entries;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find(kRecordSeparator, start);
    if (end == std::string_view::npos) end = out.size();
    // git puts a newline between records, so the second one arrives as newline plus sha; trimming
    // removes it. What follows the last separator trims to nothing and is skipped.
    std::string record = trimSpace(out.substr(start, end - start));
    start = end + 1;
    if (record.empty()) continue;
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (true) {
      std::size_t to = record.find(kUnitSeparator, from);
      fields.push_back(record.substr(from, to == std::string::npos ? std::string::npos : to - from));
      if (to == std::string::npos) break;
      from = to + 1;
    }
    // A record with one separator gives two fields and is dropped without an error; fields after
    // the fifth are ignored.
    if (fields.size() < 5) continue;
    entries.push_back(LogEntry{fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
  return entries;
}

Result<std::vector<LogEntry>> readLog(const GitEnvironment& environment, const std::string& path,
                                      std::optional<std::uint32_t> limit) {
  if (auto checked = checkRepository(path); !checked) return checked.failure();
  // The order of the placeholders must match the order in which parseLog fills LogEntry: sha,
  // short sha, subject, author, date.
  const std::string format = std::string("--pretty=format:%H") + kUnitSeparator + "%h" + kUnitSeparator + "%s" +
                             kUnitSeparator + "%an" + kUnitSeparator + "%aI" + kRecordSeparator;
  auto out = runGit(environment, path, {"log", "-" + std::to_string(logCount(limit)), "--no-color", format});
  if (!out) return out.failure();
  return parseLog(*out);
}

Status checkRevision(std::string_view revision) {
  // Length is tested first, so the messages below never repeat an overlong revision; one of
  // exactly kRevisionByteLimit bytes is already refused.
  if (revision.empty()) return Failure{std::string(kEmptyRevisionMessage)};
  if (revision.size() >= kRevisionByteLimit) return Failure{std::string(kLongRevisionMessage)};
  if (revision.starts_with('-')) return Failure{std::string(kOptionRevisionPrefix) + std::string(revision)};
  for (std::size_t i = 0; i < revision.size();) {
    // nextCodePoint moves i forward, which is why the loop has no increment. Decoding whole code
    // points also catches spaces outside ASCII, such as U+3000.
    auto c = nextCodePoint(revision, i);
    if (!c || isWhiteSpace(*c) || isControl(*c))
      return Failure{std::string(kBadCharacterRevisionPrefix) + std::string(revision)};
  }
  return success();
}

Result<std::vector<std::string>> diffArguments(const DiffTarget& target) {
  using Kind = DiffTarget::Kind;
  // Stays empty for the three working tree kinds, which then get neither --end-of-options nor the
  // closing --.
  std::vector<std::string> revisions;
  if (target.kind == Kind::Commit) revisions = {target.sha};
  if (target.kind == Kind::Range) revisions = {target.from, target.to};
  for (const auto& revision : revisions)
    if (auto checked = checkRevision(revision); !checked) return checked.failure();

  std::vector<std::string> args;
  switch (target.kind) {
    case Kind::Unstaged: args = {"diff"}; break;
    case Kind::Staged: args = {"diff", "--staged"}; break;
    case Kind::Working: args = {"diff", "HEAD"}; break;
    // The empty format suppresses the commit header, so the output starts with the patch as it
    // does for git diff.
    case Kind::Commit: args = {"show", "--format=", "--patch"}; break;
    case Kind::Range: args = {"diff"}; break;
  }
  args.insert(args.end(), kCommonDiffOptions.begin(), kCommonDiffOptions.end());
  if (!revisions.empty()) {
    // Besides the check above: git itself reads what follows as revisions
    // only, never as options or paths.
    args.emplace_back("--end-of-options");
    args.insert(args.end(), revisions.begin(), revisions.end());
    args.emplace_back("--");
  }
  return args;
}

Result<std::string> readDiff(const GitEnvironment& environment, const std::string& path, const DiffTarget& target) {
  if (auto checked = checkRepository(path); !checked) return checked.failure();
  // Built before any git process starts, so a refused revision costs none.
  auto args = diffArguments(target);
  if (!args) return args.failure();
  // Where git does not take the folder as a repository (another owner, a
  // broken .git), `git diff` would silently compare paths outside any
  // repository instead; asking for the repository first gets git's refusal.
  if (auto found = runGit(environment, path, {"rev-parse", "--git-dir"}); !found) return found.failure();
  return runGit(environment, path, *args);
}

}  // namespace velmaris::git
