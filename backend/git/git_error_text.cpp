#include "git_error_text.h"

#include <array>
#include <optional>

namespace velmaris::git {
namespace {

// The text between `open` (found after `marker`) and the next `close`.
std::optional<std::string_view> quotedAfter(std::string_view text, std::string_view marker, char open, char close) {
  std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t from = text.find(open, at + marker.size());
  if (from == std::string_view::npos) return std::nullopt;
  std::size_t to = text.find(close, from + 1);
  if (to == std::string_view::npos) return std::nullopt;
  return text.substr(from + 1, to - from - 1);
}

// A path quoted for a POSIX shell, to be pasted as it is.
std::string shellQuoted(std::string_view path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// git quotes the path without escaping it: it runs to the line's last quote.
std::optional<std::string_view> ownedPath(std::string_view text) {
  constexpr std::string_view kMarker = "dubious ownership in repository at '";
  std::size_t from = text.find(kMarker);
  if (from == std::string_view::npos) return std::nullopt;
  from += kMarker.size();
  std::string_view line = text.substr(from, text.find('\n', from) - from);
  std::size_t to = line.rfind('\'');
  if (to == std::string_view::npos) return std::nullopt;
  return line.substr(0, to);
}

std::string otherOwner(std::string_view text) {
  auto path = ownedPath(text);
  const std::string command =
      "git config --global --add safe.directory " + (path ? shellQuoted(*path) : std::string("<フォルダのパス>"));
  return "このリポジトリは別のユーザーが所有しているため、git が安全のために読み取りを拒否しました。"
         "信頼できるリポジトリなら、端末で " + command + " を実行して安全な場所として登録してから開き直してください。";
}

std::optional<std::string_view> unknownRevision(std::string_view text) {
  // The forms git 2.24 and later use for a name that resolves to nothing.
  if (auto name = quotedAfter(text, "fatal: bad revision", '\'', '\'')) return name;
  if (text.find("unknown revision or path not in the working tree") != std::string_view::npos)
    return quotedAfter(text, "fatal: ambiguous argument", '\'', '\'');
  if (auto name = quotedAfter(text, "fatal: invalid object name", '\'', '\'')) return name;
  if (text.starts_with("fatal: bad object ")) {
    std::string_view rest = text.substr(std::string_view("fatal: bad object ").size());
    return rest.substr(0, rest.find('\n'));
  }
  return std::nullopt;
}

bool tooOld(std::string_view text) {
  // An option of ours that this git does not know: it answers with its usage.
  constexpr std::array<std::string_view, 4> kUnknownOption = {"unknown option", "unrecognized argument",
                                                              "unknown switch", "unrecognized option"};
  for (auto phrase : kUnknownOption)
    if (text.find(phrase) != std::string_view::npos) return true;
  return false;
}

std::optional<std::string> leadSentence(std::string_view text) {
  if (text.find("detected dubious ownership") != std::string_view::npos) return otherOwner(text);
  if (auto name = unknownRevision(text))
    return std::string(*name) + " というリビジョンはこのリポジトリにありません。";
  if (text.find("fatal: not a git repository") != std::string_view::npos)
    return std::string("git がこのフォルダをリポジトリとして読み取れませんでした。.git が壊れているか、"
                       ".git が指す先が見つかりません。");
  if (tooOld(text))
    return "この git は古いため使えません。git " + std::string(kMinimumGitVersion) + " 以降に更新してください。";
  return std::nullopt;
}

}  // namespace

std::string explainGitError(std::string_view gitText) {
  auto sentence = leadSentence(gitText);
  if (!sentence) return std::string(gitText);
  return *sentence + "\n" + std::string(gitText);
}

}  // namespace velmaris::git
