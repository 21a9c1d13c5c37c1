#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/command_table.h"
#include "folder_comparison.h"
#include "native_engine_state.h"

namespace velmaris {

// The folder the page was granted under a token, or nullopt: the page names
// folders only by the tokens of its own choices, never by path.
using FolderRootResolver = std::function<std::optional<std::filesystem::path>(std::string_view token)>;

// Entries per page the view asks for, and the most one answer holds.
inline constexpr std::uint32_t kDefaultFolderPageEntries = 200;
inline constexpr std::uint32_t kMaxFolderPageEntries = 2000;
// Skips listed in a summary; the count is always whole.
inline constexpr std::size_t kMaxSummarySkips = 5000;
// A pair opens as an ordinary file comparison up to the page's own per-file
// limit, as the large-text view otherwise.
inline constexpr std::uint64_t kMaxPagePairFileBytes = 20ull * 1024 * 1024;

inline constexpr std::string_view kFolderNotGrantedMessage = "フォルダの選択が期限切れです。選び直してください";
inline constexpr std::string_view kEntryNotInSessionMessage = "指定されたファイルはこの比較結果にありません";
inline constexpr std::string_view kEntryNotPairedMessage = "左右両方にあるファイルだけをファイル比較で開けます";

// The native_*folder* commands. The table's pool runs the jobs; when the
// table goes, they are cancelled and joined with the pool.
void registerFolderComparisonCommands(CommandTable& table, NativeEngineState& engine,
                                      std::shared_ptr<FolderComparisons> comparisons, FolderRootResolver roots);

}  // namespace velmaris
