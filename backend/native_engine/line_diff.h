#pragma once
// Line alignment for the large-text engine: Myers' O(ND) diff over interned
// line keys, in linear space, with compaction and replace grouping.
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

// Compares two sequences of line keys by exact equality. The old sequence
// decides ties (deletions come before insertions in a replace). `cancel` may be
// null; when set it is polled now and then and the search gives up.
DiffOutcome diffLines(std::span<const std::string_view> oldKeys, std::span<const std::string_view> newKeys,
                      const std::atomic<bool>* cancel = nullptr);

}  // namespace velmaris::line_diff
