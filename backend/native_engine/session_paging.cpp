/*
 * Turns a finished session into the JSON the page reads, and answers where the next or previous
 * change lies. The functions keep no state between calls and take the session as const, so they
 * can be called in any order. A page is built by diffPage, which clamps the request, makes rows
 * one at a time with rowObject and stops at a row or byte limit. Navigation works on the sorted
 * change list of a layout; runs are stored once, as positions in that list, and changeRunAt turns
 * them into rows of either layout.
 */
#include "session_paging.h"

#include <algorithm>
#include <limits>

namespace velmaris {
namespace {

// Overflow gives the largest 64-bit value instead of wrapping to a small one, so a caller that
// divides and clamps afterwards still lands at the top end.
std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

// Lines are stored from 0 and shown from 1. Widening to 64 bits before adding keeps the sum from
// wrapping; a side without a line becomes null.
Json lineNumber(std::uint32_t line) { return line == kNoLine ? Json(nullptr) : Json(std::uint64_t{line} + 1); }

struct Cell {
  Json content;  // the line's text, or null for no line
  bool truncated = false;
};

// Copies the line's text into the JSON value, cut to kMaxCellBytes. A missing line keeps null
// content, which the page can tell apart from an empty line's "".
Cell cellOf(const SideText& side, std::uint32_t line) {
  if (line == kNoLine) return {};
  const std::string_view text = side.line(line);
  const std::string_view cut = cutAtCharBoundary(text, kMaxCellBytes);
  return {std::string(cut), cut.size() < text.size()};
}

// The kNoLine test comes first, so line + 1 is computed for real lines and cannot wrap.
bool isLastLineWithoutNewline(const SideText& side, std::uint32_t line) {
  return line != kNoLine && side.noNewlineAtEof() && line + 1 == side.lineCount();
}

}  // namespace

std::size_t rowCount(const ComparisonSession& session, Layout layout) {
  return layout == Layout::Split ? session.splitRows.size() : session.unifiedRows.size();
}

std::span<const std::uint32_t> changeList(const ComparisonSession& session, Layout layout) {
  return layout == Layout::Split ? std::span<const std::uint32_t>(session.splitChanges)
                                 : std::span<const std::uint32_t>(session.unifiedChanges);
}

std::vector<std::uint32_t> changeBuckets(std::span<const std::uint32_t> changes, std::size_t rowTotal) {
  if (rowTotal == 0) return {};
  // With no more rows than kMaxChangeBuckets, each row gets its own bucket. With 1000 rows there
  // are 256, and the change at row 500 counts in 500 * 256 / 1000 = 128.
  const std::size_t buckets = std::min(rowTotal, kMaxChangeBuckets);
  std::vector<std::uint32_t> counts(buckets, 0);
  for (const std::uint32_t v : changes) {
    // The clamp keeps the index inside counts even for a change row at or beyond rowTotal.
    const std::uint64_t at = std::min<std::uint64_t>(buckets - 1, saturatingMul(v, buckets) / rowTotal);
    // A full counter stays at its maximum rather than wrapping to 0.
    if (counts[at] != std::numeric_limits<std::uint32_t>::max()) ++counts[at];
  }
  return counts;
}

Json comparisonSummary(const ComparisonSession& session, std::string_view sessionId) {
  const RowCounts& c = session.counts;
  Json summary = Json::object();
  summary["sessionId"] = std::string(sessionId);
  summary["stats"] = Json{{"added", c.added}, {"removed", c.removed}, {"modified", c.modified},
                          {"unchanged", c.unchanged}, {"total", c.total}};
  summary["leftEol"] = std::string(lineEndingName(session.left.lineEnding()));
  summary["rightEol"] = std::string(lineEndingName(session.right.lineEnding()));
  summary["leftNoNewlineAtEof"] = session.left.noNewlineAtEof();
  summary["rightNoNewlineAtEof"] = session.right.noNewlineAtEof();
  summary["splitRowCount"] = session.splitRows.size();
  summary["unifiedRowCount"] = session.unifiedRows.size();
  summary["changeCount"] = session.splitChanges.size();
  // Bucketed per layout, because the same change can sit at different rows and the row totals can
  // differ.
  summary["splitChangeBuckets"] = changeBuckets(session.splitChanges, session.splitRows.size());
  summary["unifiedChangeBuckets"] = changeBuckets(session.unifiedChanges, session.unifiedRows.size());
  summary["changeRunCount"] = session.changeRuns.size();
  return summary;
}

std::string_view cutAtCharBoundary(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[cut] is the first byte dropped, and it exists because the text is longer than maxBytes.
  // While it is a UTF-8 continuation byte the cut would split a character, so it moves back. For
  // "abcé" (5 bytes) and maxBytes 4 the cut falls to 3, leaving "abc".
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// The index is not checked here: it must be below rowCount for the same layout, as diffPage
// ensures.
Json rowObject(const ComparisonSession& session, Layout layout, std::size_t index) {
  const bool split = layout == Layout::Split;
  const UnifiedRow* unified = split ? nullptr : &session.unifiedRows[index];
  // A unified row holds the index of its split row, so line numbers, contents and kind come from
  // there in both layouts.
  const SplitRow& row = session.splitRows[split ? index : unified->split];
  Json object = Json::object();
  object["index"] = index;
  object["type"] = std::string(rowKindName(row.kind));
  // In one column a row can be displayed as another kind than its split row's, so both are sent.
  object["displayType"] = std::string(rowKindName(split ? row.kind : unified->displayKind));
  object["side"] = split ? Json(nullptr) : Json(unified->side == RowSide::Left ? "left" : "right");
  object["leftLineNo"] = lineNumber(row.left);
  object["rightLineNo"] = lineNumber(row.right);
  Cell left = cellOf(session.left, row.left), right = cellOf(session.right, row.right);
  object["leftContent"] = std::move(left.content);
  object["rightContent"] = std::move(right.content);
  object["leftTruncated"] = left.truncated;
  object["rightTruncated"] = right.truncated;
  object["leftNoNewlineAtEof"] = isLastLineWithoutNewline(session.left, row.left);
  object["rightNoNewlineAtEof"] = isLastLineWithoutNewline(session.right, row.right);
  return object;
}

Json diffPage(const ComparisonSession& session, Layout layout, std::uint64_t start, std::optional<std::uint32_t> limit) {
  const std::uint64_t total = rowCount(session, layout);
  // A start past the end gives an empty page at total instead of an error. It also keeps s + n
  // below from overflowing, as n is at most kMaxPageRows.
  const std::uint64_t s = std::min(start, total);
  // A limit of 0 is raised to 1, so a page asked for inside the table still advances.
  const std::uint64_t n = std::clamp<std::uint64_t>(limit.value_or(kDefaultPageRows), 1, kMaxPageRows);
  const std::uint64_t end = std::min(total, s + n);
  Json rows = Json::array();
  std::size_t bytes = 0;
  for (std::uint64_t i = s; i < end; ++i) {
    Json row = rowObject(session, layout, i);
    // The row is serialised just to measure it. With the replace handler, invalid UTF-8 in a
    // file's text becomes a replacement character; the default handler would throw.
    const std::size_t size = row.dump(-1, ' ', false, Json::error_handler_t::replace).size();
    // The first row is taken whatever its size; otherwise an oversized row would give an empty
    // page with hasMore set, and a reader continuing from "end" would never get past it.
    if (!rows.empty() && bytes + size > kMaxPageJsonBytes) break;
    bytes += size;
    rows.push_back(std::move(row));
  }
  // The end is where the rows really stopped, which the byte limit can put before the requested
  // end. It serves as the next page's start.
  const std::uint64_t returned = s + rows.size();
  Json page = Json::object();
  page["start"] = s;
  page["end"] = returned;
  page["total"] = total;
  page["rows"] = std::move(rows);
  page["hasMore"] = returned < total;
  return page;
}

// The changes must be ascending. The row `from` itself is excluded in both directions: with
// changes 3, 7, 12 and from 7, next is 12 and previous is 3.
std::optional<std::uint32_t> findChange(std::span<const std::uint32_t> changes, std::optional<std::int64_t> from,
                                        SearchDirection direction) {
  if (changes.empty()) return std::nullopt;
  if (!from) return direction == SearchDirection::Next ? changes.front() : changes.back();
  const std::int64_t at = *from;
  if (direction == SearchDirection::Next) {
    if (at < 0) return changes.front();
    // No 32-bit row lies after this, and the cast below would lose the high bits.
    if (at >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    auto it = std::upper_bound(changes.begin(), changes.end(), static_cast<std::uint32_t>(at));
    return it == changes.end() ? std::nullopt : std::optional<std::uint32_t>(*it);
  }
  if (at <= 0) return std::nullopt;
  const auto bound = at > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                     : static_cast<std::uint32_t>(at);
  auto it = std::lower_bound(changes.begin(), changes.end(), bound);
  if (at > std::numeric_limits<std::uint32_t>::max() && it == changes.end()) return changes.back();
  return it == changes.begin() ? std::nullopt : std::optional<std::uint32_t>(*(it - 1));
}

// The ordinal must be below changeRuns.size(). Each entry of changeRuns is the position in the
// change list where a run begins, so a run ends just before the next one's entry, or at the end of
// the list. The same positions index the split and the unified list, which therefore must hold the
// same changes in the same order.
ChangeRun changeRunAt(const ComparisonSession& session, Layout layout, std::uint32_t ordinal) {
  const auto changes = changeList(session, layout);
  const std::uint32_t first = session.changeRuns[ordinal];
  const std::uint32_t last = (ordinal + 1 < session.changeRuns.size() ? session.changeRuns[ordinal + 1]
                                                                        : static_cast<std::uint32_t>(changes.size())) -
                             1;
  // In one column a modified row's added half follows the listed removed half.
  const bool pairAtEnd = layout == Layout::Unified && session.splitRows[session.splitChanges[last]].kind == RowKind::Modified;
  // With changes 3, 4, 9 and runs 0, 2, the first run is rows [3, 5) and the second [9, 10). In
  // the unified layout, a last change at row 9 that is modified gives [9, 11).
  return {ordinal, changes[first], changes[last] + 1 + (pairAtEnd ? 1u : 0u)};
}

std::optional<ChangeRun> findChangeRun(const ComparisonSession& session, Layout layout, std::optional<std::int64_t> from,
                                       SearchDirection direction) {
  const auto& runs = session.changeRuns;
  if (runs.empty()) return std::nullopt;
  const auto count = static_cast<std::uint32_t>(runs.size());
  if (!from) return changeRunAt(session, layout, direction == SearchDirection::Next ? 0 : count - 1);
  const auto changes = changeList(session, layout);
  // Starts are widened to 64 bits for the comparisons, so negative or very large positions need no
  // special case.
  const std::int64_t at = *from;
  // Runs begin in ascending row order: the first run whose start is after `at`.
  const auto after = static_cast<std::uint32_t>(
      std::partition_point(runs.begin(), runs.end(), [&](std::uint32_t first) { return std::int64_t{changes[first]} <= at; }) -
      runs.begin());
  if (direction == SearchDirection::Next) {
    if (after == count) return std::nullopt;
    return changeRunAt(session, layout, after);
  }
  // The last run starting before `at`: the one before the first starting at or after it.
  const auto notBefore = static_cast<std::uint32_t>(
      std::partition_point(runs.begin(), runs.end(), [&](std::uint32_t first) { return std::int64_t{changes[first]} < at; }) -
      runs.begin());
  // From inside a run, previous gives that run's own start: with runs starting at 3 and 9, from 4
  // leads back to 3.
  if (notBefore == 0) return std::nullopt;
  return changeRunAt(session, layout, notBefore - 1);
}

Json changeRunObject(const ChangeRun& run) {
  Json object = Json::object();
  object["ordinal"] = run.ordinal;
  object["startIndex"] = run.start;
  object["endIndex"] = run.end;
  return object;
}

}  // namespace velmaris
