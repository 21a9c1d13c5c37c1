#pragma once
// The immutable result of one comparison: both texts, the aligned rows of the
// split and unified layouts, the change lists and the counts.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "line_diff.h"
#include "line_split.h"

namespace velmaris {

enum class RowKind : std::uint8_t { Equal = 0, Added = 1, Removed = 2, Modified = 3 };
enum class RowSide : std::uint8_t { Left = 0, Right = 1 };

std::string_view rowKindName(RowKind kind);

inline constexpr std::uint32_t kNoLine = std::numeric_limits<std::uint32_t>::max();

struct SplitRow {
  std::uint32_t left = kNoLine;   // line index in the left text
  std::uint32_t right = kNoLine;  // line index in the right text
  RowKind kind = RowKind::Equal;
};

struct UnifiedRow {
  std::uint32_t split = 0;  // index of the split row it shows
  RowKind displayKind = RowKind::Equal;
  RowSide side = RowSide::Left;
};

struct RowCounts {
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  std::uint64_t modified = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t total = 0;
};

struct RowIndex {
  std::vector<UnifiedRow> unifiedRows;
  std::vector<std::uint32_t> splitChanges;    // ascending split row indices
  std::vector<std::uint32_t> unifiedChanges;  // ascending unified row indices
  // Where each run of adjacent changed rows begins, as a position in the
  // change lists; runs are the same in both layouts.
  std::vector<std::uint32_t> changeRuns;
  RowCounts counts;
};

struct ComparisonSession {
  SideText left;
  SideText right;
  std::vector<SplitRow> splitRows;
  std::vector<UnifiedRow> unifiedRows;
  std::vector<std::uint32_t> splitChanges;
  std::vector<std::uint32_t> unifiedChanges;
  std::vector<std::uint32_t> changeRuns;
  RowCounts counts;
  // Equal rows may then differ in whitespace, so both of their sides are searched.
  bool ignoreWhitespace = false;
};

// Called after each operation with (operations done, operations in all);
// answering false stops the build.
using OpStep = std::function<bool(std::size_t done, std::size_t total)>;

// Turns alignment operations (old = right, new = left) into split rows.
// Returns false, with rows unspecified, when `afterOp` stopped it.
bool buildSplitRows(std::span<const line_diff::DiffOp> ops, std::vector<SplitRow>& rows, const OpStep& afterOp = {});

// The unified rows, the change lists of both layouts and the counts.
RowIndex indexRows(std::span<const SplitRow> rows);

// Where a comparison reports and may be stopped; each is optional.
struct CompareSteps {
  // After the alignment, before any row; false stops.
  std::function<bool()> aligned;
  // After each operation; false stops. Without it the cancel flag is checked.
  OpStep afterOp;
  // Once the split rows are built, before the index.
  std::function<void()> rowsBuilt;
};

// Everything after reading: keys, alignment, rows and index. Null when
// cancelled or stopped by a step.
std::shared_ptr<ComparisonSession> compareSides(SideText left, SideText right, bool ignoreWhitespace,
                                                const std::atomic<bool>* cancel = nullptr,
                                                const CompareSteps& steps = {});

}  // namespace velmaris
