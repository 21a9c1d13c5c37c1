/*
 * Decides what an invocation asks to open. parseCommandLine looks at the text of the arguments
 * alone, and checkOpenPaths then consults the file system and yields a target with absolute paths.
 * openRequestMessage packs that target as JSON for a program already running, and
 * pathsOfOpenRequestMessage unpacks the paths on the other side. The functions share no state.
 */
#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/system_error_text.h"

namespace velmaris {
namespace {

constexpr std::string_view kDialogAnswers = "--dialog-answers=";
constexpr std::string_view kUpdaterEndpoint = "--updater-endpoint=";
constexpr std::string_view kUpdaterPublicKey = "--updater-public-key=";
constexpr std::string_view kUpdaterCaFile = "--updater-ca-file=";

// Folds ASCII letters only, so the bytes of a multi-byte UTF-8 character stay as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

enum class PathKind { File, Folder };

Result<PathKind> checkPath(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  if (::stat(path.c_str(), &info) != 0) return Failure{path + ": " + systemErrorText(errno)};
  const bool folder = S_ISDIR(info.st_mode);
  if (!folder && !S_ISREG(info.st_mode))
    return Failure{path + ": 通常のファイルでもフォルダでもないため開けません（名前付きパイプやデバイスなど）"};
  // A folder needs read permission to be listed and execute permission to reach its entries; a
  // file needs only read.
  if (::access(path.c_str(), folder ? R_OK | X_OK : R_OK) != 0) return Failure{path + ": " + systemErrorText(errno)};
  return folder ? PathKind::Folder : PathKind::File;
}

// Relative paths must be resolved here, because a program that receives them may have another
// working directory. In /w/a, "../b" becomes "/w/b". The cleanup is textual and does not resolve
// links; on an error the path is returned unchanged.
std::string absolute(const std::string& path) {
  std::error_code error;
  auto made = std::filesystem::absolute(path, error);
  return error ? path : made.lexically_normal().string();
}

}  // namespace

std::optional<CommandLine> parseCommandLine(std::span<char* const> args) {
  CommandLine line;
  bool onlyPaths = false;
  for (std::string_view arg : args) {
    // After "--" even "-x.diff" is a path. The empty check must come before arg[0], and it makes
    // an empty argument a path too.
    if (onlyPaths || arg.empty() || arg[0] != '-') {
      line.paths.emplace_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--new-window") {
      line.newWindow = true;
    } else if (arg == "--wait") {
      line.wait = true;
    } else if (arg == "--automation") {
      line.automation = true;
    } else if (arg == "--startup-probe") {
      line.startupProbe = true;
    } else if (arg.starts_with(kDialogAnswers)) {
      line.dialogAnswersFile = std::string(arg.substr(kDialogAnswers.size()));
    } else if (arg.starts_with(kUpdaterEndpoint)) {
      line.updaterEndpoint = std::string(arg.substr(kUpdaterEndpoint.size()));
    } else if (arg.starts_with(kUpdaterPublicKey)) {
      line.updaterPublicKey = std::string(arg.substr(kUpdaterPublicKey.size()));
    } else if (arg.starts_with(kUpdaterCaFile)) {
      line.updaterCaFile = std::string(arg.substr(kUpdaterCaFile.size()));
    } else {
      // Reached by a lone "-", by unknown options, and by a prefix option without its "=", such as
      // "--dialog-answers".
      return std::nullopt;
    }
  }
  if (line.paths.size() > 2) return std::nullopt;
  return line;
}

bool isPatchFileName(std::string_view path) {
  const std::string name = lower(path);
  return name.ends_with(".patch") || name.ends_with(".diff");
}

Result<std::optional<OpenTarget>> checkOpenPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::optional<OpenTarget>();
  std::vector<PathKind> kinds;
  for (const auto& path : paths) {
    // Each path is checked before any are compared, so a missing file is reported by its own
    // message rather than as a mismatch of kinds.
    auto kind = checkPath(path);
    if (!kind) return kind.failure();
    kinds.push_back(*kind);
  }
  if (paths.size() == 1) {
    if (kinds[0] != PathKind::File || !isPatchFileName(paths[0]))
      return Failure{paths[0] + ": 1つだけ開けるのはパッチファイル（.patch、.diff）です。比較するには2つのファイルか2つのフォルダを指定してください"};
    return std::optional<OpenTarget>(OpenTarget{OpenKind::Patch, absolute(paths[0]), {}});
  }
  if (kinds[0] != kinds[1])
    return Failure{"フォルダとファイルは比較できません。2つのファイルか2つのフォルダを指定してください: " + paths[0] + "、" +
                   paths[1]};
  return std::optional<OpenTarget>(OpenTarget{kinds[0] == PathKind::Folder ? OpenKind::Folders : OpenKind::TextPair,
                                              absolute(paths[0]), absolute(paths[1])});
}

Json openRequestMessage(const std::optional<OpenTarget>& target, bool wait) {
  Json paths = Json::array();
  if (target) {
    paths.push_back(target->left);
    // A patch has an empty right side, which is left out so that the receiver counts one path, not
    // two.
    if (target->kind != OpenKind::Patch) paths.push_back(target->right);
  }
  return Json{{"paths", paths}, {"wait", wait}};
}

std::vector<std::string> pathsOfOpenRequestMessage(const Json& message) {
  std::vector<std::string> paths;
  auto found = message.find("paths");
  // The message comes from another process, so its shape is not assumed: a missing or non-array
  // "paths" gives an empty list, and entries that are not strings are skipped.
  if (found == message.end() || !found->is_array()) return paths;
  for (const auto& path : *found)
    if (path.is_string()) paths.push_back(path.get<std::string>());
  return paths;
}

std::string usageText() {
  return "使い方: velmaris [--new-window] [--wait] [左 右 | パッチファイル]\n"
         "       velmaris compare [オプション] 左ファイル 右ファイル\n"
         "詳しくは velmaris --help を参照してください。\n";
}

std::string helpText() {
  return "使い方: velmaris [--new-window] [--wait] [左 右 | パッチファイル]\n"
         "       velmaris compare [オプション] 左ファイル 右ファイル\n"
         "\n"
         "2つのファイルを指定すると、その比較結果をタブで開きます。2つのフォルダはフォルダ比較として、\n"
         ".patch または .diff のファイル1つはパッチとして開きます。すでに velmaris が起動していれば、\n"
         "そのウィンドウに新しいタブを追加します。\n"
         "\n"
         "  --new-window  起動中のウィンドウを使わず、新しいウィンドウで開く\n"
         "  --wait        開いたタブ（またはウィンドウ）が閉じられるまで戻らない（git difftool 用）\n"
         "  --help        この説明を表示して終了する\n"
         "  --version     バージョンを表示して終了する\n"
         "\n"
         "ウィンドウを開かずに比較するには velmaris compare --help（フォルダは velmaris compare-folders --help）を参照してください。\n"
         "終了コード: 0 正常、2 引数またはパスの誤り\n";
}

std::string versionText() { return std::string("velmaris ") + VELMARIS_VERSION + "\n"; }

}  // namespace velmaris
