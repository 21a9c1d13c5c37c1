// The line diff driver: prepare -> align -> compact -> emit.
//
// Prepare shrinks the problem before the search, as git's xdiff/xprepare.c
// does: the common prefix and suffix are set aside by comparing keys, the rest
// is interned to dense ids, and lines that cannot (or, by xdiff's multimatch
// rule, should not) take part in a match are marked changed outright. The
// search then runs on the remaining ids only, and its marks are mapped back
// through the index of the lines kept.
//
// Memory per line of both sides (n + m): change flags 1, ids 4 (middle part
// only), and one scratch area of 16 (the hash table while interning; then the
// kept ids and index with the occurrence counts, then with the V arrays of the
// search): about 21 bytes at the peak, measured 21.6 on 4 M lines a side. A
// box cut along anchors adds about 3 bytes a line of the box for the anchor
// table (24.3 measured on 1 M lines of moved blocks). Nothing is allocated per
// line; the ops are counted before their vector is allocated.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "line_diff_internal.h"

namespace velmaris::line_diff {
namespace {

using detail::CancelPoll;

// xdiff's cost limit is roughly the square root of the number of lines
// searched (xdl_bogosqrt over both sides) but never below 256
// (XDL_MAX_COST_MIN): a search of cost d touches about d² diagonals, so the
// limit keeps one split near-linear in the box size, while small files (cost
// under 256) always get a minimal answer.
constexpr std::int32_t kMinCostLimit = 256;
// xdiff tries its "interesting snake" split from cost 256 on
// (XDL_HEUR_MIN_COST), which makes most diffs of large, similar files
// heuristic although the exact search up to the cost limit costs about
// 2·limit² steps, linear in the size of the box. Here it is tried only once the
// cost limit is reached, before the furthest-reaching fallback, so that an
// answer is minimal whenever no search reached its cost limit.
constexpr std::int32_t kHeuristicMinCost = std::numeric_limits<std::int32_t>::max();
// A run of this many equal lines marks a diagonal as interesting
// (XDL_SNAKE_CNT).
constexpr std::int32_t kSnakeLength = 20;
// A line occurring at least this many times on the other side (and at least
// the square root of its own side's line count) is a "multimatch" line
// (XDL_MAX_EQLIMIT caps the square root at 1024 in xdiff).
constexpr std::uint32_t kMaxMultimatchLimit = 1024;
// A multimatch line is discarded when it sits in a run of lines without a match
// in which multimatch lines are less than one in kMultimatchRunRatio
// (XDL_KPDIS_RUN = 4), looking at most kMultimatchScanWindow lines either way
// (XDL_SIMSCAN_WINDOW = 100, which bounds the scan on large files).
constexpr std::int64_t kMultimatchRunRatio = 4;
constexpr std::int64_t kMultimatchScanWindow = 100;

// Classes of a middle line before the search (xdiff's dis[] values).
constexpr std::uint8_t kNoMatch = 0;     // never occurs on the other side
constexpr std::uint8_t kMatch = 1;       // occurs on the other side
constexpr std::uint8_t kMultimatch = 2;  // occurs very often on the other side
constexpr std::uint8_t kClassMask = 3;
// Marks "keep" beside the class while later lines still read the classes.
constexpr std::uint8_t kKeepBit = 0x10;

// The total work of the searches of one diff (diagonals visited and snake
// steps) is bounded by kSearchWorkPerLine per line searched, but at least
// kSearchWorkFloor (about a quarter of a second). A step takes a few
// nanoseconds, so a diff of 2 M lines spends at most about 0.3 s before it
// degrades. Measured on 1 M lines a side: random text over 2 or 1000 distinct
// lines and a reversed file came out as large with 128 steps a line (1.5 s
// more) as with none; repeated lines with moved blocks lost 1 % of quality
// going from 128 to 32. Beyond the budget the cost limit drops to
// kDegradedCostLimit: each further split then costs about 2·64² steps and
// advances at least 64 lines, so the rest costs another ~128 steps a line at
// most.
constexpr std::int64_t kSearchWorkPerLine = 32;
constexpr std::int64_t kSearchWorkFloor = std::int64_t{1} << 26;
constexpr std::int32_t kDegradedCostLimit = 64;

// Anchors (line_diff_anchors.cpp) for a box that reaches the cost limit:
// looked for only in boxes of at least kAnchorMinLines lines (smaller ones
// reach the limit only when nearly everything differs), first from runs of
// kShortAnchorRun lines (four lines drawn from even 50 values each make 6
// million combinations, so text of repeated lines still has runs that occur
// once), then in pieces that still reach the limit from runs of
// kLongAnchorRun lines (in long runs of a few repeated lines, only windows
// reaching across two or three runs are unique, and 32 lines reach across
// runs of a few hundred lines often enough), sampled 1 in 2^kAnchorSampleShift
// (16), which keeps the table near 2 bytes a line of the box and still leaves
// an anchor about every 16 lines of unmoved text (1 in 8 measured no better on
// the benchmark's moved blocks, 1 in 32 worse).
constexpr std::int32_t kAnchorMinLines = 1024;
constexpr std::int32_t kShortAnchorRun = 4;
constexpr std::int32_t kLongAnchorRun = 32;
constexpr std::int32_t kAnchorSampleShift = 4;

// Saturating occurrence counter: only "none", "some" and "at least the
// multimatch limit" matter, so 16 bits suffice.
inline void countOnce(std::uint16_t& c) {
  if (c != 0xffff) ++c;
}

// xdl_clean_mmatch: whether the multimatch line at i of cls[s..e] should be
// discarded — only when it sits among lines with no match at all.
bool discardMultimatch(const std::uint8_t* cls, std::int64_t i, std::int64_t s, std::int64_t e) {
  if (i - s > kMultimatchScanWindow) s = i - kMultimatchScanWindow;
  if (e - i > kMultimatchScanWindow) e = i + kMultimatchScanWindow;
  std::int64_t noMatchBefore = 0, multiBefore = 1;
  for (std::int64_t r = 1; i - r >= s; ++r) {
    const std::uint8_t c = cls[i - r] & kClassMask;
    if (c == kNoMatch)
      ++noMatchBefore;
    else if (c == kMultimatch)
      ++multiBefore;
    else
      break;
  }
  if (noMatchBefore == 0) return false;
  std::int64_t noMatchAfter = 0, multiAfter = 1;
  for (std::int64_t r = 1; i + r <= e; ++r) {
    const std::uint8_t c = cls[i + r] & kClassMask;
    if (c == kNoMatch)
      ++noMatchAfter;
    else if (c == kMultimatch)
      ++multiAfter;
    else
      break;
  }
  if (noMatchAfter == 0) return false;
  const std::int64_t noMatch = noMatchBefore + noMatchAfter;
  const std::int64_t multi = multiBefore + multiAfter;
  return multi * kMultimatchRunRatio < multi + noMatch;
}

// One side's middle part [start, start + size) while preparing.
struct MiddleSide {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  const std::uint32_t* ids = nullptr;  // size entries
  std::uint8_t* changed = nullptr;     // flags of the whole side
  std::uint32_t* keptIds = nullptr;    // room for size entries
  std::uint32_t* keptIndex = nullptr;  // whole-side position of each kept line
  std::uint32_t kept = 0;
};

// Classifies the middle lines of `side` against the occurrence counts of the
// other side, marks the discarded ones changed and collects the kept ones.
// Returns whether a line that has a match was discarded (a heuristic).
bool keepMatchable(MiddleSide& side, const std::uint16_t* otherCounts, bool useMultimatch) {
  const std::uint32_t limit =
      static_cast<std::uint32_t>(std::min<std::int64_t>(detail::roughSqrt(side.size), kMaxMultimatchLimit));
  // The classes are written into the side's (still clear) change flags and
  // turned into flags in place afterwards, so the pass needs no extra memory.
  std::uint8_t* cls = side.changed + side.start;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < side.size; ++i) {
    const std::uint16_t n = otherCounts[side.ids[i]];
    cls[i] = n == 0 ? kNoMatch : (useMultimatch && n >= limit) ? kMultimatch : kMatch;
  }
  bool discardedMatchable = false;
  // The scan of discardMultimatch gives up at once when no line without a
  // match lies between the last line with one and i (within the window):
  // tracked here so that text made of frequent lines costs no scan at all.
  std::int64_t lastMatch = -1, lastNoMatch = -1;
  for (std::uint32_t i = 0; i < side.size; ++i) {
    const std::uint8_t c = cls[i] & kClassMask;
    bool keep = c == kMatch;
    if (c == kMultimatch) {
      const std::int64_t runStart = std::max(lastMatch, static_cast<std::int64_t>(i) - kMultimatchScanWindow - 1);
      keep = lastNoMatch <= runStart || !discardMultimatch(cls, i, 0, side.size - 1);
    }
    if (c == kMatch) lastMatch = i;
    if (c == kNoMatch) lastNoMatch = i;
    if (keep) {
      cls[i] |= kKeepBit;
      ++kept;
    } else if (c == kMultimatch) {
      discardedMatchable = true;
    }
  }
  side.kept = kept;
  std::uint32_t k = 0;
  for (std::uint32_t i = 0; i < side.size; ++i) {
    const bool keep = (cls[i] & kKeepBit) != 0;
    cls[i] = keep ? 0 : 1;
    if (keep) {
      side.keptIds[k] = side.ids[i];
      side.keptIndex[k] = side.start + i;
      ++k;
    }
  }
  return discardedMatchable;
}

}  // namespace

DiffOutcome diffLines(const KeySequence& oldKeys, const KeySequence& newKeys, const std::atomic<bool>* cancel) {
  return diffLines(oldKeys, newKeys, DiffOptions{}, cancel);
}

DiffOutcome diffLines(const KeySequence& oldKeys, const KeySequence& newKeys, const DiffOptions& options,
                      const std::atomic<bool>* cancel) {
  DiffOutcome outcome;
  // Positions are 32-bit and the search indexes diagonals by i1 - i2 + m + 1.
  constexpr std::size_t kMaxLines = 0x3fffffff;
  if (oldKeys.size() > kMaxLines || newKeys.size() > kMaxLines || oldKeys.size() + newKeys.size() > kMaxLines) {
    throw std::length_error("line diff: too many lines");
  }
  CancelPoll poll(cancel);
  const auto cancelled = [&outcome]() {
    outcome.ops.clear();
    outcome.cancelled = true;
    return outcome;
  };
  if (poll.tick(CancelPoll::kPollInterval)) return cancelled();

  const auto n = static_cast<std::uint32_t>(oldKeys.size());
  const auto m = static_cast<std::uint32_t>(newKeys.size());

  // Prepare: the common prefix and suffix.
  std::uint32_t prefix = 0;
  const std::uint32_t shorter = std::min(n, m);
  while (prefix < shorter && oldKeys[prefix] == newKeys[prefix]) {
    ++prefix;
    if ((prefix & 0xfff) == 0 && poll.tick(CancelPoll::kPollInterval)) return cancelled();
  }
  std::uint32_t suffix = 0;
  while (suffix < shorter - prefix && oldKeys[n - 1 - suffix] == newKeys[m - 1 - suffix]) {
    ++suffix;
    if ((suffix & 0xfff) == 0 && poll.tick(CancelPoll::kPollInterval)) return cancelled();
  }

  // Change flags of both whole sides, with a zero before and after.
  detail::BigArray<std::uint8_t> oldFlags(std::size_t{n} + 2), newFlags(std::size_t{m} + 2);
  std::fill(oldFlags.data(), oldFlags.data() + oldFlags.size(), std::uint8_t{0});
  std::fill(newFlags.data(), newFlags.data() + newFlags.size(), std::uint8_t{0});
  std::uint8_t* oldChanged = oldFlags.data() + 1;
  std::uint8_t* newChanged = newFlags.data() + 1;

  MiddleSide a, b;
  a.start = b.start = prefix;
  a.size = n - prefix - suffix;
  b.size = m - prefix - suffix;
  a.changed = oldChanged;
  b.changed = newChanged;
  const auto oldMiddle = oldKeys.subspan(prefix, a.size);
  const auto newMiddle = newKeys.subspan(prefix, b.size);

  detail::InternedLines interned;
  if (a.size != 0 && b.size != 0) {
    // One scratch area serves the phases in turn, so that fresh pages are
    // touched once (faulting them in costs more than the work on them):
    //   intern:  hash table                              1.6 slots a line
    //   discard: kept ids and index (2 words a line) + occurrence counts
    //   search:  kept ids and index                  + V arrays (2 words a line)
    const std::size_t lines = std::size_t{a.size} + b.size;
    const std::size_t keptWords = 2 * lines;
    const std::size_t scratchWords =
        std::max(detail::internScratchWords(lines),
                 keptWords + std::max(lines, detail::searchScratchWords(a.size, b.size)));
    detail::BigArray<std::uint32_t> scratch(scratchWords);
    if (!detail::internLines(oldMiddle, newMiddle, interned, std::span(scratch.data(), scratchWords), poll))
      return cancelled();
    a.ids = interned.ids.data();
    b.ids = interned.ids.data() + a.size;
    a.keptIds = scratch.data();
    a.keptIndex = a.keptIds + a.size;
    b.keptIds = a.keptIndex + a.size;
    b.keptIndex = b.keptIds + b.size;
    std::uint32_t* const rest = scratch.data() + keptWords;
    {
      // Two 16-bit counts per distinct line: at most one word a line.
      auto* oldCounts = reinterpret_cast<std::uint16_t*>(rest);
      std::uint16_t* newCounts = oldCounts + interned.distinct;
      std::fill(oldCounts, oldCounts + 2 * std::size_t{interned.distinct}, std::uint16_t{0});
      for (std::uint32_t i = 0; i < a.size; ++i) countOnce(oldCounts[a.ids[i]]);
      for (std::uint32_t j = 0; j < b.size; ++j) countOnce(newCounts[b.ids[j]]);
      const bool multimatch = options.discardMultimatch && !options.minimal;
      if (keepMatchable(a, newCounts, multimatch)) outcome.heuristicUsed = true;
      if (keepMatchable(b, oldCounts, multimatch)) outcome.heuristicUsed = true;
    }
    if (poll.tick(CancelPoll::kPollInterval)) return cancelled();

    // Align.
    detail::SearchLimits limits;
    const std::int64_t searched = static_cast<std::int64_t>(a.kept) + b.kept + 3;
    limits.costLimit = options.costLimit > 0
                           ? options.costLimit
                           : static_cast<std::int32_t>(std::max<std::int64_t>(detail::roughSqrt(searched), kMinCostLimit));
    limits.heuristicMinCost = options.heuristicMinCost >= 0 ? options.heuristicMinCost : kHeuristicMinCost;
    limits.snakeLength = options.snakeLength > 0 ? options.snakeLength : kSnakeLength;
    limits.workBudget = options.searchWorkBudget > 0
                            ? options.searchWorkBudget
                            : std::max(kSearchWorkFloor, kSearchWorkPerLine * searched);
    limits.degradedCostLimit = std::min(limits.costLimit, kDegradedCostLimit);
    limits.anchorMinLines = !options.useAnchors      ? 0
                            : options.anchorMinLines > 0 ? options.anchorMinLines
                                                         : kAnchorMinLines;
    limits.anchorRuns[0] = kShortAnchorRun;
    limits.anchorRuns[1] = kLongAnchorRun;
    limits.anchorSampleShift = options.anchorSampleShift >= 0 ? options.anchorSampleShift : kAnchorSampleShift;
    limits.minimal = options.minimal;
    const detail::SearchStatus status = detail::markChanges(
        std::span<const std::uint32_t>(a.keptIds, a.kept), std::span<const std::uint32_t>(a.keptIndex, a.kept),
        oldChanged, std::span<const std::uint32_t>(b.keptIds, b.kept),
        std::span<const std::uint32_t>(b.keptIndex, b.kept), newChanged, limits,
        std::span(rest, scratchWords - keptWords), poll);
    if (status == detail::SearchStatus::Cancelled) return cancelled();
    if (status == detail::SearchStatus::Heuristic) outcome.heuristicUsed = true;
  } else {
    std::fill(oldChanged + a.start, oldChanged + a.start + a.size, std::uint8_t{1});
    std::fill(newChanged + b.start, newChanged + b.start + b.size, std::uint8_t{1});
  }

  // Compact: deletions, then insertions.
  // Lines outside the middle part have no ids; the sides compare their keys.
  const bool haveIds = a.ids != nullptr;
  detail::ChangeSide oldSide{oldKeys, haveIds ? std::span(a.ids, a.size) : std::span<const std::uint32_t>{}, prefix,
                             oldChanged};
  detail::ChangeSide newSide{newKeys, haveIds ? std::span(b.ids, b.size) : std::span<const std::uint32_t>{}, prefix,
                             newChanged};
  if (!detail::compactChanges(oldSide, newSide, poll)) return cancelled();
  if (!detail::compactChanges(newSide, oldSide, poll)) return cancelled();
  interned = {};

  // Emit.
  outcome.ops = detail::emitOps(oldChanged, n, newChanged, m);
  if (poll.tick(CancelPoll::kPollInterval)) return cancelled();
  return outcome;
}

}  // namespace velmaris::line_diff
