/*
 * Searches the rows of a session for a text, forwards or backwards, in either layout.
 * SearchPattern prepares the needle once; scan narrows the range to rows and passes them block by
 * block to BlockMatcher, which searches the file text directly and maps hits back to rows. Between
 * blocks the caller can stop the scan and later continue from the returned position. findMatch and
 * countMatches share scan and differ in whether the first hit ends it.
 */
#include "session_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmaris {
namespace {

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay intact and letters outside ASCII keep
// their case distinction.
unsigned char foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Ties a line to be searched to the row that shows it, so that a hit in the text can be reported
// as a row.
struct Cell {
  std::uint32_t line;
  std::uint32_t row;
};

// The line a row shows on `side` that the search must look at, or kNoLine.
std::uint32_t searchedLine(const ComparisonSession& s, Layout layout, RowSide side, std::uint32_t row) {
  if (layout == Layout::Split) {
    const SplitRow& r = s.splitRows[row];
    if (side == RowSide::Left) return r.left;
    // An equal row shows the same text twice unless whitespace was ignored.
    if (r.kind == RowKind::Equal && !s.ignoreWhitespace) return kNoLine;
    return r.right;
  }
  const UnifiedRow& u = s.unifiedRows[row];
  // A unified row shows one side's text, so it is searched on that side alone.
  if (u.side != side) return kNoLine;
  const SplitRow& r = s.splitRows[u.split];
  return side == RowSide::Left ? r.left : r.right;
}

// Finds the matching rows of one block at a time. Both vectors are reused between blocks to save
// allocations, so the result of match is valid until the next call. The session and pattern are
// held by reference and must outlive the matcher.
class BlockMatcher {
 public:
  BlockMatcher(const ComparisonSession& session, Layout layout, const SearchPattern& pattern)
      : session_(session), layout_(layout), pattern_(pattern) {}

  // Matching rows of [a, b), ascending, each once.
  const std::vector<std::uint32_t>& match(std::uint32_t a, std::uint32_t b) {
    rows_.clear();
    scanSide(session_.left, RowSide::Left, a, b);
    const std::size_t leftHits = rows_.size();
    scanSide(session_.right, RowSide::Right, a, b);
    // Each side's hits are ascending by themselves, so merging is needed only when both sides have
    // some. A row that matches left and right then appears twice in a row, and unique drops one.
    if (leftHits != 0 && leftHits != rows_.size()) {
      std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(leftHits), rows_.end());
      rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
    }
    return rows_;
  }

 private:
  // The lines a block shows on one side are ascending; consecutive ones lie
  // back to back in the text, so each such stretch is searched in one call.
  void scanSide(const SideText& text, RowSide side, std::uint32_t a, std::uint32_t b) {
    cells_.clear();
    for (std::uint32_t r = a; r < b; ++r) {
      const std::uint32_t line = searchedLine(session_, layout_, side, r);
      if (line != kNoLine) cells_.push_back({line, r});
    }
    auto startOf = [&](std::size_t cell) { return text.line(cells_[cell].line).data(); };
    std::size_t i = 0;
    while (i < cells_.size()) {
      std::size_t j = i + 1;
      while (j < cells_.size() && cells_[j].line == cells_[j - 1].line + 1) ++j;
      const std::string_view last = text.line(cells_[j - 1].line);
      const char* end = last.data() + last.size();
      const char* at = startOf(i);
      std::size_t k = i;
      while (at < end) {
        const char* hit = pattern_.find(at, end);
        if (hit == nullptr) break;
        // The cell whose line holds the hit: the last one starting at or before it.
        std::size_t lo = k, hi = j;
        // Cell lo starts at or before the hit and cell hi, if there is one, starts after it. This
        // holds at the start because the search began at cell k's own start.
        while (hi - lo > 1) {
          const std::size_t mid = lo + (hi - lo) / 2;
          if (startOf(mid) <= hit) lo = mid;
          else hi = mid;
        }
        k = lo;
        const std::string_view line = text.line(cells_[k].line);
        // A hit running past the line's own text does not count. Going on to the next line then
        // loses nothing, as a later hit starting in this line would end even further right.
        if (hit + pattern_.size() <= line.data() + line.size()) rows_.push_back(cells_[k].row);
        // One hit is enough for a row: go on with the next line.
        if (++k >= j) break;
        at = startOf(k);
      }
      i = j;
    }
  }

  const ComparisonSession& session_;
  Layout layout_;
  const SearchPattern& pattern_;
  std::vector<Cell> cells_;
  std::vector<std::uint32_t> rows_;
};

// Both ends of the range are exclusive and a missing end means no bound. Forwards from 10 to 20
// scans rows 11 to 19; backwards from 20 to 10 scans the same rows, last block first.
SearchOutcome scan(const ComparisonSession& session, Layout layout, const SearchPattern& pattern,
                   const SearchRange& range, const std::function<bool()>& keepGoing, bool counting) {
  SearchOutcome outcome;
  const auto total = static_cast<std::int64_t>(rowCount(session, layout));
  if (!pattern.canMatch() || total == 0) return outcome;
  const bool forward = range.direction == SearchDirection::Next;
  // Rows lo..hi-1 are scanned.
  std::int64_t lo = 0, hi = total;
  if (forward) {
    // Clamping to 0 lets a negative `from` mean the start of the table.
    if (range.from) lo = std::max<std::int64_t>(*range.from + 1, 0);
    if (range.to) hi = std::min(*range.to, total);
  } else {
    if (range.from) hi = std::min(*range.from, total);
    if (range.to) lo = std::max<std::int64_t>(*range.to + 1, 0);
  }
  if (lo >= hi) return outcome;
  BlockMatcher matcher(session, layout, pattern);
  // Blocks start small, so a nearby hit is found without searching much text, then double up to
  // kSearchBlockRows so that a long scan has less overhead per row.
  std::int64_t block = kSearchFirstBlockRows;
  const auto grow = [&] { block = std::min<std::int64_t>(block * 2, kSearchBlockRows); };
  if (forward) {
    for (std::int64_t a = lo; a < hi; grow()) {
      const std::int64_t b = std::min<std::int64_t>(a + block, hi);
      const auto& rows = matcher.match(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
      // Rows come back ascending and blocks are taken in order, so the front is the nearest match.
      // The backward loop takes the back for the same reason.
      if (!counting && !rows.empty()) return {SearchStatus::Found, rows.front(), 0, std::nullopt};
      outcome.count += rows.size();
      a = b;
      // Asked only while rows remain, so a scan that has reached its end is never reported as
      // paused. An empty keepGoing means no pauses.
      if (a < hi && keepGoing && !keepGoing()) {
        outcome.status = SearchStatus::Paused;
        // `from` is exclusive, so the last scanned row is the place to resume: after rows 0 to 99
        // this is 99, and the next scan starts at 100. The count covers this part alone, so a
        // caller that continues has to add the parts up.
        outcome.resumeFrom = static_cast<std::uint32_t>(a - 1);
        return outcome;
      }
    }
    return outcome;
  }
  for (std::int64_t b = hi; b > lo; grow()) {
    const std::int64_t a = std::max<std::int64_t>(b - block, lo);
    const auto& rows = matcher.match(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    if (!counting && !rows.empty()) return {SearchStatus::Found, rows.back(), 0, std::nullopt};
    outcome.count += rows.size();
    b = a;
    if (b > lo && keepGoing && !keepGoing()) {
      outcome.status = SearchStatus::Paused;
      // Row b is already scanned, and as an exclusive upper bound it makes the next backward scan
      // begin at b - 1.
      outcome.resumeFrom = static_cast<std::uint32_t>(b);
      return outcome;
    }
  }
  return outcome;
}

}  // namespace

SearchPattern::SearchPattern(std::string_view text, bool ignoreCase) : needle_(text) {
  // Hits are confined to single lines, so a needle with a line break cannot match, nor is an empty
  // one searched for.
  canMatch_ = !needle_.empty() && needle_.find_first_of("\r\n") == std::string::npos;
  // Without an ASCII letter folding changes nothing, and the plain search is faster.
  fold_ = ignoreCase && std::any_of(needle_.begin(), needle_.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
          });
  if (!fold_) return;
  for (char& c : needle_) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  // Horspool's shifts over folded bytes.
  const std::size_t n = needle_.size();
  std::fill(std::begin(skip_), std::end(skip_), n);
  // Each byte's shift is its distance from the needle's last byte; absent bytes shift by the full
  // length. For "abca", a gives 3, b 2 and c 1. The last byte is left out, since it would get
  // shift 0 and find would never advance.
  for (std::size_t i = 0; i + 1 < n; ++i) skip_[static_cast<unsigned char>(needle_[i])] = n - 1 - i;
}

// Returns the leftmost hit or null. Without folding skip_ is not filled in, so that case must
// leave through memmem before the table is used.
const char* SearchPattern::find(const char* begin, const char* end) const {
  const std::size_t n = needle_.size();
  if (n == 0 || end - begin < static_cast<std::ptrdiff_t>(n)) return nullptr;
  if (!fold_) return static_cast<const char*>(memmem(begin, static_cast<std::size_t>(end - begin), needle_.data(), n));
  const auto* needle = reinterpret_cast<const unsigned char*>(needle_.data());
  const unsigned char last = needle[n - 1];
  for (const char* p = begin; p + n <= end;) {
    const unsigned char c = foldAscii(static_cast<unsigned char>(p[n - 1]));
    if (c == last) {
      std::size_t i = 0;
      while (i + 1 < n && foldAscii(static_cast<unsigned char>(p[i])) == needle[i]) ++i;
      if (i + 1 == n) return p;
    }
    // The shift depends on the text byte under the needle's end, folded like the table's entries,
    // whether or not the comparison got that far.
    p += skip_[c];
  }
  return nullptr;
}

// Tests one row as a block of its own, by the same rules as a scan; a row beyond the table is no
// match.
bool rowMatches(const ComparisonSession& session, Layout layout, const SearchPattern& pattern, std::uint32_t row) {
  if (row >= rowCount(session, layout)) return false;
  BlockMatcher matcher(session, layout, pattern);
  return !matcher.match(row, row + 1).empty();
}

SearchOutcome findMatch(const ComparisonSession& session, Layout layout, const SearchPattern& pattern,
                        const SearchRange& range, const std::function<bool()>& keepGoing) {
  return scan(session, layout, pattern, range, keepGoing, false);
}

SearchOutcome countMatches(const ComparisonSession& session, Layout layout, const SearchPattern& pattern,
                           const SearchRange& range, const std::function<bool()>& keepGoing) {
  return scan(session, layout, pattern, range, keepGoing, true);
}

}  // namespace velmaris
