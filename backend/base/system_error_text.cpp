/*
 * Turns an errno value into text for the user by searching a fixed table and falling back to the
 * system's own message.
 */
#include "system_error_text.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace velmaris {

std::string systemErrorText(int errorNumber) {
  static constexpr std::pair<int, const char*> kReasons[] = {
      {ENOENT, "ファイルまたはフォルダが見つかりません"},
      {EACCES, "アクセスが拒否されました"},
      {EPERM, "この操作は許可されていません"},
      {EISDIR, "フォルダです"},
      {ENOTDIR, "パスの途中がフォルダではありません"},
      {ENAMETOOLONG, "パスが長すぎます"},
      {ELOOP, "シンボリックリンクが循環しています"},
      {EMFILE, "開いているファイルが多すぎます"},
      {ENFILE, "システム全体で開いているファイルが多すぎます"},
      {ENOMEM, "メモリが不足しています"},
      {ENOSPC, "ディスクの空き容量がありません"},
      {EIO, "入出力エラーが発生しました"},
      {EROFS, "読み取り専用のファイルシステムです"},
      {EBUSY, "リソースが使用中です"},
      {ETXTBSY, "ファイルが使用中です"},
      {ENXIO, "デバイスがありません"},
      {ENODEV, "デバイスがありません"},
      {EAGAIN, "一時的に利用できません"},
      {EINVAL, "引数が正しくありません"},
      {EOVERFLOW, "値が大きすぎます"},
  };
  // A linear scan is enough for so short a table; the first match wins.
  for (const auto& [number, reason] : kReasons)
    if (number == errorNumber) return reason;
  // For a number outside the table, such as EPROTO, the number is appended so that the exact error
  // can still be identified.
  return std::system_category().message(errorNumber) + "（errno " + std::to_string(errorNumber) + "）";
}

}  // namespace velmaris
