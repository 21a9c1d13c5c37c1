#pragma once
// Line alignment for the large-text engine: Myers' O(ND) diff over interned
// line keys, in linear space, with compaction and replace grouping. The passes
// (prepare, align, compact, emit) are described in line_diff.cpp and the files
// it names; the search bounds its time as git's xdiff does (a cost limit of
// about the square root of the size) plus a work budget per line and anchors
// for blocks moved far, and the answer is minimal whenever heuristicUsed is
// false.
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmaris::line_diff {

enum class OpKind : std::uint8_t {
  Equal,    // oldCount == newCount lines equal on both sides
  Delete,   // oldCount lines only in the old sequence (newCount == 0)
  Insert,   // newCount lines only in the new sequence (oldCount == 0)
  Replace,  // a maximal run of deletions and insertions between two equal runs
};

// Half-open ranges [oldStart, oldStart + oldCount) and [newStart, newStart + newCount).
struct DiffOp {
  OpKind kind;
  std::uint32_t oldStart;
  std::uint32_t oldCount;
  std::uint32_t newStart;
  std::uint32_t newCount;
};

struct DiffOutcome {
  std::vector<DiffOp> ops;  // in order, covering both sequences completely
  bool heuristicUsed = false;  // false: the alignment has a minimal number of edits
  bool cancelled = false;      // the cancel flag was seen; ops are then empty
};

// Tuning of the search. The defaults are what the engine uses; the other values
// exist for tests (a lowered cost limit makes the heuristics reachable on small
// inputs) and for callers that want a minimal answer whatever it costs.
struct DiffOptions {
  // Edit cost of one middle-snake search beyond which the best split found so
  // far is taken (xdiff's `mxcost`). 0: automatic, about the square root of the
  // number of lines searched, at least kMinCostLimit (see line_diff.cpp).
  std::int32_t costLimit = 0;
  // Cost above which the "interesting snake" heuristic may split early
  // (xdiff's XDL_HEUR_MIN_COST, 256 there). Negative: automatic, which is only
  // at the cost limit.
  std::int32_t heuristicMinCost = -1;
  // Length of matching run that makes a diagonal "interesting" (xdiff's
  // XDL_SNAKE_CNT). 0: automatic.
  std::int32_t snakeLength = 0;
  // Work of all searches together after which the cost limit drops (see
  // line_diff.cpp, kSearchWorkPerLine). 0: automatic.
  std::int64_t searchWorkBudget = 0;
  // At the cost limit, cut a box of at least anchorMinLines lines (0:
  // automatic) along runs of lines that occur once on each side, sampled 1 in
  // 2^anchorSampleShift (negative: automatic), before falling back to xdiff's
  // furthest-reaching split. A heuristic for blocks moved far.
  bool useAnchors = true;
  std::int32_t anchorMinLines = 0;
  std::int32_t anchorSampleShift = -1;
  // Never take a heuristic (the multimatch rule included): always minimal,
  // possibly very slow on pathological input.
  bool minimal = false;
  // Set aside lines that occur very often on the other side when they sit among
  // lines with no match at all (xdiff's multimatch rule). A heuristic.
  bool discardMultimatch = true;
};

// Compares two sequences of line keys by exact equality. The old sequence
// decides ties (deletions come before insertions in a replace). `cancel` may be
// null; when set it is polled now and then and the search gives up.
DiffOutcome diffLines(std::span<const std::string_view> oldKeys, std::span<const std::string_view> newKeys,
                      const std::atomic<bool>* cancel = nullptr);
DiffOutcome diffLines(std::span<const std::string_view> oldKeys, std::span<const std::string_view> newKeys,
                      const DiffOptions& options, const std::atomic<bool>* cancel = nullptr);

}  // namespace velmaris::line_diff
