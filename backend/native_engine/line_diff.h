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

// Bytes of the terminator that ends a raw line: "\r\n" 2, a lone "\n" or
// "\r" 1, none 0 (the last line of a text may have none).
inline std::size_t terminatorLength(std::string_view raw) {
  if (raw.empty()) return 0;
  if (raw.back() == '\n') return raw.size() >= 2 && raw[raw.size() - 2] == '\r' ? 2 : 1;
  return raw.back() == '\r' ? 1 : 0;
}

// The keys of one sequence as the diff reads them: a list of views, or the
// lines of a text read in place through their start offsets, so that a side
// compared on its exact lines needs no list of keys at all.
class KeySequence {
 public:
  KeySequence() = default;
  KeySequence(std::span<const std::string_view> views) : views_(views.data()), size_(views.size()) {}  // NOLINT
  KeySequence(const std::vector<std::string_view>& views)  // NOLINT(google-explicit-constructor)
      : KeySequence(std::span<const std::string_view>(views)) {}
  // Line i runs from starts[i] to starts[i + 1] less its terminator; starts
  // has one entry more than there are lines.
  static KeySequence lines(const char* text, std::span<const std::uint32_t> starts) {
    KeySequence keys;
    keys.text_ = text;
    keys.narrow_ = starts.data();
    keys.size_ = starts.empty() ? 0 : starts.size() - 1;
    return keys;
  }
  static KeySequence lines(const char* text, std::span<const std::uint64_t> starts) {
    KeySequence keys;
    keys.text_ = text;
    keys.wide_ = starts.data();
    keys.size_ = starts.empty() ? 0 : starts.size() - 1;
    return keys;
  }

  // These lines of a text in place, except where `replaced[i]` names a key of
  // its own, `replacements[k]` to `replacements[k + 1]` in `replacementText`.
  static constexpr std::uint32_t kInPlace = 0xFFFFFFFF;
  KeySequence withReplacements(std::span<const std::uint32_t> replaced, const char* replacementText,
                               std::span<const std::uint64_t> replacements) const {
    KeySequence keys = *this;
    keys.replaced_ = replaced.data();
    keys.replacementText_ = replacementText;
    keys.replacements_ = replacements.data();
    return keys;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view operator[](std::size_t i) const {
    if (views_ != nullptr) return views_[i];
    if (replaced_ != nullptr && replaced_[i] != kInPlace) {
      const std::uint64_t* at = replacements_ + replaced_[i];
      return std::string_view(replacementText_ + at[0], at[1] - at[0]);
    }
    const std::size_t start = narrow_ != nullptr ? narrow_[i] : wide_[i];
    const std::size_t next = narrow_ != nullptr ? narrow_[i + 1] : wide_[i + 1];
    const std::string_view raw(text_ + start, next - start);
    return raw.substr(0, raw.size() - terminatorLength(raw));
  }
  KeySequence subspan(std::size_t offset, std::size_t count) const {
    KeySequence part = *this;
    if (views_ != nullptr) part.views_ += offset;
    if (narrow_ != nullptr) part.narrow_ += offset;
    if (wide_ != nullptr) part.wide_ += offset;
    if (replaced_ != nullptr) part.replaced_ += offset;
    part.size_ = count;
    return part;
  }

 private:
  const std::string_view* views_ = nullptr;
  const char* text_ = nullptr;
  const std::uint32_t* narrow_ = nullptr;
  const std::uint64_t* wide_ = nullptr;
  const std::uint32_t* replaced_ = nullptr;
  const char* replacementText_ = nullptr;
  const std::uint64_t* replacements_ = nullptr;
  std::size_t size_ = 0;
};

// Compares two sequences of line keys by exact equality. The old sequence
// decides ties (deletions come before insertions in a replace). `cancel` may be
// null; when set it is polled now and then and the search gives up.
DiffOutcome diffLines(const KeySequence& oldKeys, const KeySequence& newKeys, const std::atomic<bool>* cancel = nullptr);
DiffOutcome diffLines(const KeySequence& oldKeys, const KeySequence& newKeys, const DiffOptions& options,
                      const std::atomic<bool>* cancel = nullptr);

}  // namespace velmaris::line_diff
