/*
 * Runs one comparison in the foreground and prints its result. The arguments become a
 * CompareOptions, standard input is copied to a file if a side asks for it, both paths pass
 * checkSource, and compareFiles turns them into a session that one of three writers prints.
 * Results go to the output stream, while messages and progress go to the error stream, so a piped
 * patch or JSON stays unmixed. The exit status comes from the session, after the output has been
 * flushed and checked.
 */
#include "compare_cli.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/ids.h"
#include "base/system_error_text.h"
#include "comparison_pipeline.h"
#include "comparison_session.h"
#include "session_paging.h"
#include "source_registry.h"
#include "unified_patch.h"

namespace velmaris {
namespace {

constexpr int kExitSame = 0, kExitDifferent = 1, kExitError = 2;

constexpr std::string_view kUsage =
    "使い方: velmaris compare [--ignore-whitespace] [-u | -U 行数] [--label 名前 [--label 名前]] "
    "[--summary | --page split|unified [--start N] [--limit M]] [--progress] 左ファイル 右ファイル\n";

constexpr std::string_view kHelp =
    "\n"
    "2つのテキストファイルをウィンドウを開かずに比較し、差分を unified diff 形式で標準出力に書きます。\n"
    "どちらか一方に - を指定すると標準入力を読みます。\n"
    "\n"
    "  -u                 前後 3 行の文脈を付ける（既定）\n"
    "  -U 行数            前後に付ける文脈の行数\n"
    "  --label 名前       差分の見出しに使う名前（1回目は左、2回目は右）\n"
    "  --ignore-whitespace  空白の違いを無視する\n"
    "  --summary          差分の代わりに集計を JSON で書く\n"
    "  --page split|unified [--start N] [--limit M]  表示行のページを JSON で書く\n"
    "  --progress         進み具合を標準エラーに書く\n"
    "  --help             この説明を表示して終了する\n"
    "\n"
    "終了コード: 0 差分なし、1 差分あり、2 エラー\n";

// The name standing for standard input, as diff takes it.
constexpr std::string_view kStandardInput = "-";

enum class Output { Patch, Summary, Page };

struct CompareOptions {
  bool help = false;
  bool ignoreWhitespace = false;
  std::size_t contextLines = kPatchContextLines;
  // At most two, by position: the first heads the left side, the second the right. A side without
  // a label is headed by its path as typed.
  std::vector<std::string> labels;
  bool progress = false;
  Output output = Output::Patch;
  Layout layout = Layout::Split;
  std::uint64_t start = 0;
  // Empty when not given, which diffPage receives as distinct from a limit of 0.
  std::optional<std::uint32_t> limit;
  std::string left, right;
};

// Accepts only text that is a number to its last character: "12x" stops at the x and is refused,
// though out already holds 12. Empty text and values too large for T are refused too, and so is
// "-1", as T is unsigned in each use here.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Answers nullopt for each usage error, and the caller then prints the usage line. Parsing starts
// at 1 because argv[0] is the command's own name.
std::optional<CompareOptions> parseOptions(int argc, char** argv) {
  CompareOptions options;
  std::vector<std::string_view> paths;
  bool sawStartOrLimit = false, onlyPaths = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as an option's value and moves i past it, so the loop doesn't read
    // it again. The value may begin with a dash: "--label -u" makes "-u" the label.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    // An empty argument counts as a path, and testing for it first keeps arg[0] within bounds. A
    // lone "-" is a path as well.
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      paths.push_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "-u") {
      // The last of -u and -U wins: "-U 5 -u" is back at the default.
      options.contextLines = kPatchContextLines;
    } else if (arg == "-U" || (arg.starts_with("-U") && arg.size() > 2)) {
      // Both "-U 5" and "-U5" work; the joined form takes the text after the first two characters.
      auto text = arg == "-U" ? value() : std::optional<std::string_view>(arg.substr(2));
      std::size_t lines = 0;
      if (!text || !parseNumber(*text, lines)) return std::nullopt;
      options.contextLines = lines;
    } else if (arg == "--label") {
      auto label = value();
      if (!label || options.labels.size() == 2) return std::nullopt;
      options.labels.emplace_back(*label);
    } else if (arg.starts_with("--label=")) {
      if (options.labels.size() == 2) return std::nullopt;
      options.labels.emplace_back(arg.substr(8));
    } else if (arg == "--ignore-whitespace") {
      options.ignoreWhitespace = true;
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--summary") {
      // The output must still be the default here, so --summary and --page exclude each other and
      // neither may be repeated.
      if (options.output != Output::Patch) return std::nullopt;
      options.output = Output::Summary;
    } else if (arg == "--page") {
      if (options.output != Output::Patch) return std::nullopt;
      auto layout = value();
      if (!layout || (*layout != "split" && *layout != "unified")) return std::nullopt;
      options.output = Output::Page;
      options.layout = *layout == "split" ? Layout::Split : Layout::Unified;
    } else if (arg == "--start") {
      auto text = value();
      if (!text || !parseNumber(*text, options.start)) return std::nullopt;
      sawStartOrLimit = true;
    } else if (arg == "--limit") {
      auto text = value();
      // Parsed into a plain integer first, since options.limit is an optional.
      std::uint32_t limit = 0;
      if (!text || !parseNumber(*text, limit)) return std::nullopt;
      options.limit = limit;
      sawStartOrLimit = true;
    } else {
      return std::nullopt;
    }
  }
  // Help needs no paths, so it is answered before they are counted. An unknown option before or
  // after it has already ended the parse.
  if (options.help) return options;
  // Checked after the loop so that --start and --limit may come before --page.
  if (paths.size() != 2 || (sawStartOrLimit && options.output != Output::Page)) return std::nullopt;
  // Standard input can be read through only once, so it can't stand for both sides.
  if (paths[0] == kStandardInput && paths[1] == kStandardInput) return std::nullopt;
  options.left = paths[0];
  options.right = paths[1];
  return options;
}

// Stage and percentage on stderr, once per change, ending with the
// completion line that the job's last event gives in the window.
class ProgressPrinter {
 public:
  ProgressPrinter(bool enabled, std::ostream& err) : enabled_(enabled), err_(err) {}
  void update(std::uint8_t progress, std::string_view stage) {
    // The cap leaves 100 to completed(), which runs once a session exists.
    const std::uint8_t capped = std::min<std::uint8_t>(progress, 99);
    if (capped == progress_ && stage == stage_) return;
    progress_ = capped;
    stage_ = std::string(stage);
    print();
  }
  void completed() {
    progress_ = 100;
    stage_ = "completed";
    print();
  }

 private:
  void print() {
    // Without the cast the uint8_t would be written as a character.
    if (enabled_) err_ << stage_ << ' ' << static_cast<int>(progress_) << "%\n";
  }
  bool enabled_;
  std::ostream& err_;
  std::uint8_t progress_ = 0;
  std::string stage_;
};

// Returns the error status so that a caller can report and leave in one statement.
int fail(std::ostream& err, std::string_view message) {
  err << "velmaris: " << message << "\n";
  return kExitError;
}

// Standard input copied to a file of its own, since the engine reads files;
// removed when the comparison ends.
class StandardInputCopy {
 public:
  Result<std::string> make(std::istream& in) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmaris-stdin-XXXXXX").string();
    // mkstemp replaces the X's in pattern with the name it chose and creates the file, so the text
    // must be writable and is read back afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Failure{"標準入力を一時ファイルに書けませんでした: " + systemErrorText(errno)};
    ::close(fd);
    // Kept before anything is written, so the destructor removes the file even when the copy
    // fails.
    path_ = pattern;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    // Inserting an empty stream would set the failbit without any error.
    if (in.peek() != std::char_traits<char>::eof()) out << in.rdbuf();
    // Buffered bytes may fail only when written out, so the flush must come before the check.
    out.flush();
    if (!out.good()) return Failure{"標準入力を一時ファイルに書けませんでした"};
    return path_;
  }
  ~StandardInputCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

 private:
  std::string path_;
};

}  // namespace

int runCompare(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto options = parseOptions(argc, argv);
  if (!options) {
    err << kUsage;
    return kExitError;
  }
  if (options->help) {
    out << kUsage << kHelp;
    return kExitSame;
  }
  // Lives until the function returns, since the copied file has to exist while compareFiles reads
  // it.
  StandardInputCopy standardInput;
  auto readablePath = [&](const std::string& given) -> Result<std::string> {
    if (given != kStandardInput) return given;
    return standardInput.make(in);
  };
  auto leftPath = readablePath(options->left);
  if (!leftPath) return fail(err, leftPath.error());
  auto rightPath = readablePath(options->right);
  if (!rightPath) return fail(err, rightPath.error());
  auto left = checkSource(*leftPath);
  // Names the side as the user typed it, so standard input appears as "-" and not as the temporary
  // path.
  if (!left) return fail(err, options->left + ": " + left.error());
  auto right = checkSource(*rightPath);
  if (!right) return fail(err, options->right + ": " + right.error());
  ProgressPrinter progress(options->progress, err);
  // Nothing sets this flag; compareFiles requires one.
  const std::atomic<bool> never{false};
  ComparisonOutcome outcome =
      compareFiles(ComparisonInputs{std::move(*left), std::move(*right), options->ignoreWhitespace}, never,
                   [&](std::uint8_t percent, std::string_view stage) { progress.update(percent, stage); });
  if (auto* failure = std::get_if<Failure>(&outcome)) return fail(err, failure->message);
  if (!std::holds_alternative<std::shared_ptr<const ComparisonSession>>(outcome)) return fail(err, "比較が中断されました");
  const std::shared_ptr<const ComparisonSession> session =
      std::get<std::shared_ptr<const ComparisonSession>>(std::move(outcome));
  progress.completed();
  // The summary names its session as the window's does.
  const std::string sessionId = makeId("session");

  // Shared by the patch and the exit status, so both judge whitespace by the same rule.
  const bool exactBytes = !options->ignoreWhitespace;
  switch (options->output) {
    case Output::Summary:
      out << comparisonSummary(*session, sessionId).dump(2) << "\n";
      break;
    case Output::Page:
      out << diffPage(*session, options->layout, options->start, options->limit).dump(2) << "\n";
      break;
    case Output::Patch:
      writeUnifiedPatch(*session, options->labels.size() > 0 ? options->labels[0] : options->left,
                        options->labels.size() > 1 ? options->labels[1] : options->right, exactBytes, out,
                        options->contextLines);
      break;
  }
  // A write error may show only at the flush. It then gives status 2 in place of 0 or 1.
  out.flush();
  if (!out) return fail(err, "出力を書き込めませんでした");
  return sessionHasDifference(*session, exactBytes) ? kExitDifferent : kExitSame;
}

// The synchronisation switch comes before the first read or write, because its effect after that
// is implementation-defined.
int runCompareCommand(int argc, char** argv) {
  // This process does nothing else; unsynchronised streams keep large patches fast.
  std::ios::sync_with_stdio(false);
  return runCompare(argc, argv, std::cout, std::cerr, std::cin);
}

}  // namespace velmaris
