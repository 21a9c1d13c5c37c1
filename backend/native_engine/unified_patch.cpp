#include "unified_patch.h"

#include <algorithm>
#include <string>

namespace velmaris {
namespace {

std::string_view terminatorOf(const SideText& side, std::uint32_t line) {
  const std::string_view raw = side.rawLine(line);
  return raw.substr(raw.size() - side.terminatorLength(line));
}

std::string_view prefixOf(const SideText& side, std::uint32_t line) {
  return line == 0 ? std::string_view(side.text()).substr(0, side.prefixLength()) : std::string_view();
}

bool rowChanged(const ComparisonSession& session, const SplitRow& row, bool exactBytes) {
  return row.kind != RowKind::Equal || (exactBytes && equalRowBytesDiffer(session, row));
}

void writeLine(std::ostream& out, char mark, const SideText& side, std::uint32_t line) {
  out << mark << prefixOf(side, line) << side.rawLine(line);
  if (side.terminatorLength(line) == 0) out << "\n\\ No newline at end of file\n";
}

void writeRange(std::ostream& out, std::size_t firstLine, std::size_t count) {
  // An empty range names the line before it, as diff and patch expect.
  out << (count == 0 ? firstLine : firstLine + 1);
  if (count != 1) out << ',' << count;
}

}  // namespace

bool equalRowBytesDiffer(const ComparisonSession& session, const SplitRow& row) {
  return terminatorOf(session.left, row.left) != terminatorOf(session.right, row.right) ||
         prefixOf(session.left, row.left) != prefixOf(session.right, row.right);
}

bool sessionHasDifference(const ComparisonSession& session, bool exactBytes) {
  if (!session.splitChanges.empty()) return true;
  if (!exactBytes) return false;
  return std::any_of(session.splitRows.begin(), session.splitRows.end(),
                     [&](const SplitRow& row) { return equalRowBytesDiffer(session, row); });
}

void writeUnifiedPatch(const ComparisonSession& session, std::string_view leftLabel, std::string_view rightLabel,
                       bool exactBytes, std::ostream& out) {
  const auto& rows = session.splitRows;
  const std::size_t n = rows.size();
  std::size_t next = 0;
  bool headerWritten = false;
  // Lines of each side before row i, kept as the scan moves forward.
  std::size_t leftBefore = 0, rightBefore = 0, counted = 0;
  auto advanceCounts = [&](std::size_t to) {
    for (; counted < to; ++counted) {
      leftBefore += rows[counted].left != kNoLine;
      rightBefore += rows[counted].right != kNoLine;
    }
  };
  while (next < n) {
    while (next < n && !rowChanged(session, rows[next], exactBytes)) ++next;
    if (next == n) break;
    // A hunk runs from 3 rows before its first change to 3 rows after its last;
    // changes closer than twice the context share one hunk.
    const std::size_t begin = next >= kPatchContextLines ? next - kPatchContextLines : 0;
    std::size_t lastChange = next;
    for (std::size_t i = next + 1; i < n && i <= lastChange + 2 * kPatchContextLines + 1; ++i)
      if (rowChanged(session, rows[i], exactBytes)) lastChange = i;
    const std::size_t end = std::min(n, lastChange + kPatchContextLines + 1);

    advanceCounts(begin);
    std::size_t leftCount = 0, rightCount = 0;
    for (std::size_t i = begin; i < end; ++i) {
      leftCount += rows[i].left != kNoLine;
      rightCount += rows[i].right != kNoLine;
    }
    if (!headerWritten) {
      out << "--- " << leftLabel << "\n+++ " << rightLabel << "\n";
      headerWritten = true;
    }
    out << "@@ -";
    writeRange(out, leftBefore, leftCount);
    out << " +";
    writeRange(out, rightBefore, rightCount);
    out << " @@\n";
    for (std::size_t i = begin; i < end;) {
      if (!rowChanged(session, rows[i], exactBytes)) {
        writeLine(out, ' ', session.left, rows[i].left);
        ++i;
        continue;
      }
      std::size_t runEnd = i;
      while (runEnd < end && rowChanged(session, rows[runEnd], exactBytes)) ++runEnd;
      for (std::size_t k = i; k < runEnd; ++k)
        if (rows[k].left != kNoLine) writeLine(out, '-', session.left, rows[k].left);
      for (std::size_t k = i; k < runEnd; ++k)
        if (rows[k].right != kNoLine) writeLine(out, '+', session.right, rows[k].right);
      i = runEnd;
    }
    next = end;
  }
}

}  // namespace velmaris
