/*
 * Aligns two texts and lays the result out as rows. compareSides makes line keys, runs the line
 * diff with the right text as old and the left as new, and has buildSplitRows turn the operations
 * into side-by-side rows. indexRows then derives the unified rows, change lists, run starts and
 * counts from those rows alone. The texts move into the session last, because the keys borrow from
 * them.
 */
#include "comparison_session.h"

#include "line_keys.h"

namespace velmaris {

std::string_view rowKindName(RowKind kind) {
  switch (kind) {
    case RowKind::Equal: return "equal";
    case RowKind::Added: return "added";
    case RowKind::Removed: return "removed";
    case RowKind::Modified: return "modified";
  }
  return "equal";
}

bool buildSplitRows(std::span<const line_diff::DiffOp> ops, std::vector<SplitRow>& rows, const OpStep& afterOp) {
  using line_diff::OpKind;
  std::size_t count = 0;
  // An operation needs as many rows as its longer side: 2 old against 3 new lines take 3. Counting
  // first avoids regrowing a large vector.
  for (const auto& op : ops) count += op.oldCount > op.newCount ? op.oldCount : op.newCount;
  rows.clear();
  rows.reserve(count);
  const std::size_t n = ops.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& op = ops[i];
    // Old is the right file, new the left one.
    switch (op.kind) {
      case OpKind::Equal:
        for (std::uint32_t k = 0; k < op.oldCount; ++k)
          rows.push_back({op.newStart + k, op.oldStart + k, RowKind::Equal});
        break;
      // Deleted from old means found only in the right file, which a reader going from left to
      // right sees as added. Insert is the mirror case.
      case OpKind::Delete:
        for (std::uint32_t k = 0; k < op.oldCount; ++k) rows.push_back({kNoLine, op.oldStart + k, RowKind::Added});
        break;
      case OpKind::Insert:
        for (std::uint32_t k = 0; k < op.newCount; ++k) rows.push_back({op.newStart + k, kNoLine, RowKind::Removed});
        break;
      case OpKind::Replace: {
        const std::uint32_t paired = op.oldCount < op.newCount ? op.oldCount : op.newCount;
        for (std::uint32_t k = 0; k < paired; ++k)
          rows.push_back({op.newStart + k, op.oldStart + k, RowKind::Modified});
        for (std::uint32_t k = paired; k < op.oldCount; ++k)
          rows.push_back({kNoLine, op.oldStart + k, RowKind::Added});
        for (std::uint32_t k = paired; k < op.newCount; ++k)
          rows.push_back({op.newStart + k, kNoLine, RowKind::Removed});
        break;
      }
    }
    // Counts finished operations, so the last call has done equal to total.
    if (afterOp && !afterOp(i + 1, n)) return false;
  }
  return true;
}

RowIndex indexRows(std::span<const SplitRow> rows) {
  RowIndex index;
  std::size_t changes = 0, modified = 0;
  for (const auto& row : rows) {
    changes += row.kind != RowKind::Equal;
    modified += row.kind == RowKind::Modified;
  }
  // Exact, since a modified row shows as two unified rows and each other kind as one.
  index.unifiedRows.reserve(rows.size() + modified);
  index.splitChanges.reserve(changes);
  index.unifiedChanges.reserve(changes);
  RowCounts& counts = index.counts;
  for (std::size_t s = 0; s < rows.size(); ++s) {
    const auto split = static_cast<std::uint32_t>(s);
    const RowKind kind = rows[s].kind;
    if (kind != RowKind::Equal) {
      // A run begins at a changed row that is first or follows an equal one. For equal, modified,
      // added, equal, removed the split changes are 1, 2, 4 and the runs begin at positions 0 and
      // 2 of that list.
      if (s == 0 || rows[s - 1].kind == RowKind::Equal)
        index.changeRuns.push_back(static_cast<std::uint32_t>(index.splitChanges.size()));
      index.splitChanges.push_back(split);
      // Taken before the row's unified entries are added, so it names the first of them. In the
      // same example the unified changes are 1, 3, 5.
      index.unifiedChanges.push_back(static_cast<std::uint32_t>(index.unifiedRows.size()));
    }
    switch (kind) {
      case RowKind::Equal:
        ++counts.unchanged;
        index.unifiedRows.push_back({split, RowKind::Equal, RowSide::Left});
        break;
      case RowKind::Removed:
        ++counts.removed;
        index.unifiedRows.push_back({split, RowKind::Removed, RowSide::Left});
        break;
      case RowKind::Added:
        ++counts.added;
        index.unifiedRows.push_back({split, RowKind::Added, RowSide::Right});
        break;
      // Counted once as modified, not as added or removed, so the four kinds add up to total.
      case RowKind::Modified:
        ++counts.modified;
        index.unifiedRows.push_back({split, RowKind::Removed, RowSide::Left});
        index.unifiedRows.push_back({split, RowKind::Added, RowSide::Right});
        break;
    }
  }
  counts.total = rows.size();
  return index;
}

std::shared_ptr<ComparisonSession> compareSides(SideText left, SideText right, bool ignoreWhitespace,
                                                const std::atomic<bool>* cancel, const CompareSteps& steps) {
  auto session = std::make_shared<ComparisonSession>();
  {
    // The keys borrow from both texts; they and the operations are gone
    // before the rows are indexed, which keeps the peak lower.
    line_diff::DiffOutcome outcome;
    {
      const LineKeys rightKeys = makeLineKeys(right, ignoreWhitespace);
      const LineKeys leftKeys = makeLineKeys(left, ignoreWhitespace);
      // The argument order fixes right as old, and buildSplitRows depends on it; swapping them
      // would exchange added and removed.
      outcome = line_diff::diffLines(rightKeys.keys, leftKeys.keys, cancel);
    }
    // The step is called even when the alignment was cancelled, because it stands first in the
    // condition.
    if ((steps.aligned && !steps.aligned()) || outcome.cancelled) return nullptr;
    const OpStep checkCancel = [cancel](std::size_t, std::size_t) { return cancel == nullptr || !cancel->load(); };
    // A given afterOp replaces the flag check altogether, so it has to watch the cancel flag
    // itself, as the one from compareFiles does.
    if (!buildSplitRows(outcome.ops, session->splitRows, steps.afterOp ? steps.afterOp : checkCancel)) return nullptr;
  }
  if (steps.rowsBuilt) steps.rowsBuilt();
  RowIndex index = indexRows(session->splitRows);
  session->unifiedRows = std::move(index.unifiedRows);
  session->splitChanges = std::move(index.splitChanges);
  session->unifiedChanges = std::move(index.unifiedChanges);
  session->changeRuns = std::move(index.changeRuns);
  session->counts = index.counts;
  session->ignoreWhitespace = ignoreWhitespace;
  session->left = std::move(left);
  session->right = std::move(right);
  return session;
}

}  // namespace velmaris
