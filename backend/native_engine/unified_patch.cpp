#include "unified_patch.h"

#include <algorithm>
#include <sstream>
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

// A side holding only a byte-order mark has no lines, yet its bytes differ from
// an empty file's. Written out, it is what diff makes of it: one line of the
// mark alone, without a terminator.
bool onlyByteOrderMark(const SideText& side) { return side.lineCount() == 0 && side.prefixLength() > 0; }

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
  if (onlyByteOrderMark(session.left) != onlyByteOrderMark(session.right)) return true;
  return std::any_of(session.splitRows.begin(), session.splitRows.end(),
                     [&](const SplitRow& row) { return equalRowBytesDiffer(session, row); });
}

namespace {

// Every line of a side, or the mark-only line of one: a file compared with a
// mark-only file shares no line with it, so the patch replaces it whole.
std::size_t writeWholeSide(std::ostream& out, char mark, const SideText& side) {
  if (onlyByteOrderMark(side)) {
    out << mark << std::string_view(side.text()).substr(0, side.prefixLength()) << "\n\\ No newline at end of file\n";
    return 1;
  }
  for (std::uint32_t line = 0; line < side.lineCount(); ++line) writeLine(out, mark, side, line);
  return side.lineCount();
}

void writeReplacement(const ComparisonSession& session, std::string_view leftLabel, std::string_view rightLabel,
                      std::ostream& out) {
  std::ostringstream removed, added;
  const std::size_t leftCount = writeWholeSide(removed, '-', session.left);
  const std::size_t rightCount = writeWholeSide(added, '+', session.right);
  out << "--- " << leftLabel << "\n+++ " << rightLabel << "\n@@ -";
  writeRange(out, 0, leftCount);
  out << " +";
  writeRange(out, 0, rightCount);
  out << " @@\n" << removed.str() << added.str();
}

}  // namespace

void writeUnifiedPatch(const ComparisonSession& session, std::string_view leftLabel, std::string_view rightLabel,
                       bool exactBytes, std::ostream& out, std::size_t contextLines) {
  const std::size_t context = std::min(contextLines, kMaxPatchContextLines);
  if (exactBytes && onlyByteOrderMark(session.left) != onlyByteOrderMark(session.right)) {
    writeReplacement(session, leftLabel, rightLabel, out);
    return;
  }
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
    // A hunk runs from `context` rows before its first change to `context`
    // rows after its last; changes closer than twice the context share one hunk.
    const std::size_t begin = next >= context ? next - context : 0;
    std::size_t lastChange = next;
    for (std::size_t i = next + 1; i < n && i <= lastChange + 2 * context + 1; ++i)
      if (rowChanged(session, rows[i], exactBytes)) lastChange = i;
    const std::size_t end = std::min(n, lastChange + context + 1);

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
