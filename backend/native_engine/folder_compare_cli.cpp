/*
 * Runs one folder comparison from command-line arguments and prints the outcome. Options are
 * parsed first, then compareFolderTrees is called directly, without jobs or kept sessions. The
 * result goes to `out`, as one line per differing file or as a single JSON line; usage and
 * comparison errors go to `err`, as do skipped files unless the summary lists them. The exit
 * status follows from the counts alone.
 */
#include "folder_compare_cli.h"

#include <atomic>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "folder_comparison.h"

namespace velmaris {
namespace {

constexpr int kExitSame = 0, kExitDifferent = 1, kExitError = 2;
constexpr std::size_t kMaxCliThreads = 64;

constexpr std::string_view kUsage = "使い方: velmaris compare-folders [--summary] [--threads 数] 左フォルダ 右フォルダ\n";
constexpr std::string_view kHelp =
    "\n"
    "2つのフォルダをウィンドウを開かずにファイル単位で比較します。シンボリックリンクはたどりません。\n"
    "既定では違いのあるファイルを1行に1件（状態とパス）で書きます。\n"
    "\n"
    "  --summary      件数と除外したファイルを JSON で書く\n"
    "  --threads 数   内容の確認に使うスレッド数（既定 8）\n"
    "  --help         この説明を表示して終了する\n"
    "\n"
    "終了コード: 0 差分なし、1 差分あり、2 エラー\n";

}  // namespace

int runCompareFoldersCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  bool summary = false;
  std::size_t threads = kFolderCompareThreads;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      out << kUsage << kHelp;
      return kExitSame;
    }
    if (arg == "--summary") {
      summary = true;
    } else if (arg == "--threads" && i + 1 < argc) {
      // The value is taken here so that the loop does not mistake it for a folder. With --threads
      // as the last argument there is none, and the next branch reports the option as unknown.
      const std::string_view value = argv[++i];
      std::size_t n = 0;
      const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole value must be a number from 1 to 64: "8x" stops before its end, "-1" does not
      // parse as unsigned, and "0" and "65" are out of range.
      if (problem != std::errc() || end != value.data() + value.size() || n == 0 || n > kMaxCliThreads) {
        err << "--threads には 1〜" << kMaxCliThreads << " の数を指定してください\n" << kUsage;
        return kExitError;
      }
      threads = n;
    } else if (arg.starts_with("--")) {
      err << "不明なオプションです: " << arg << "\n" << kUsage;
      return kExitError;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.size() != 2) {
    err << kUsage;
    return kExitError;
  }
  // The comparison needs a flag to poll; nothing sets this one, so the run always goes to its end
  // or fails.
  std::atomic<bool> never{false};
  auto result = compareFolderTrees(paths[0], paths[1], never, [](std::string_view, std::uint64_t, std::uint64_t) {}, threads);
  if (!result) {
    err << result.error() << "\n";
    return kExitError;
  }
  const FolderCounts& counts = result->counts;
  if (summary) {
    Json skipped = Json::array();
    for (const auto& skip : result->skips)
      skipped.push_back(Json{{"side", skip.side == FolderSide::Left ? "left" : "right"}, {"path", skip.path}, {"detail", skip.detail}});
    // Paths may hold bytes that are not valid UTF-8, on which dump would throw by default;
    // `replace` writes a substitute character instead.
    out << Json{{"entries", result->entries.size()},
                {"different", counts.different},
                {"same", counts.same},
                {"leftOnly", counts.leftOnly},
                {"rightOnly", counts.rightOnly},
                {"skipped", std::move(skipped)},
                {"elapsedMs", result->elapsedMs}}
               .dump(-1, ' ', false, Json::error_handler_t::replace)
        << "\n";
  } else {
    for (const auto& entry : result->entries) {
      if (entry.status == FolderEntryStatus::Same) break;  // identical files come last
      out << folderStatusName(entry.status) << "\t" << entry.name << "\n";
    }
    for (const auto& skip : result->skips)
      err << (skip.side == FolderSide::Left ? "左" : "右") << ": " << skip.path << ": " << skip.detail << "\n";
  }
  // Skipped files do not enter this sum; they are only reported.
  return counts.different + counts.leftOnly + counts.rightOnly > 0 ? kExitDifferent : kExitSame;
}

}  // namespace velmaris
