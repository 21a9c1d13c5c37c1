#pragma once
// Internals of the line diff, one pass per file:
//   line_intern.cpp        keys -> dense integer ids
//   line_diff.cpp          prepare (trim, discard, reduce) and the driver
//   line_diff_myers.cpp    align: Myers' middle-snake search in linear space
//   line_diff_compact.cpp  compact the change flags and emit the operations
#include <atomic>
#include <cstdlib>
#include <utility>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "line_diff.h"

namespace velmaris::line_diff::detail {

// Polls a cancel flag once every kPollInterval units of work; sticky once seen.
class CancelPoll {
 public:
  // A few thousand cheap steps (a hash lookup, a diagonal, a snake step) take a
  // few microseconds, so cancellation is seen promptly at negligible cost.
  static constexpr std::int64_t kPollInterval = 4096;

  explicit CancelPoll(const std::atomic<bool>* flag) : flag_(flag) {}

  // Counts `work` units; true when cancellation has been requested.
  bool tick(std::int64_t work = 1) {
    budget_ -= work;
    if (budget_ > 0) return seen_;
    budget_ = kPollInterval;
    if (flag_ != nullptr && flag_->load(std::memory_order_relaxed)) seen_ = true;
    return seen_;
  }
  bool seen() const { return seen_; }
  // For a poll of its own on another thread, and to hear back from it.
  const std::atomic<bool>* flag() const { return flag_; }
  void markSeen() { seen_ = true; }

 private:
  const std::atomic<bool>* flag_;
  std::int64_t budget_ = kPollInterval;
  bool seen_ = false;
};

// std::malloc-compatible storage (freed with std::free); throws std::bad_alloc.
void* allocateBig(std::size_t bytes);

// A fixed-size array for the large, randomly accessed tables of the diff.
// Above 2 MiB it is aligned to 2 MiB and, on Linux, offered to transparent huge
// pages: a random probe into a table of hundreds of megabytes otherwise costs a
// TLB miss on top of the cache miss. Contents are uninitialised.
template <typename T>
class BigArray {
 public:
  BigArray() = default;
  explicit BigArray(std::size_t size) : size_(size) {
    if (size == 0) return;
    data_ = static_cast<T*>(allocateBig(size * sizeof(T)));
  }
  BigArray(const BigArray&) = delete;
  BigArray& operator=(const BigArray&) = delete;
  BigArray(BigArray&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  BigArray& operator=(BigArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~BigArray() { std::free(data_); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// ---- prepare: interning ---------------------------------------------------

// Every distinct key of `first` then `second` gets a dense id in
// [0, distinct), numbered in order of first appearance. ids has
// first.size() + second.size() entries: first's lines, then second's.
struct InternedLines {
  BigArray<std::uint32_t> ids;
  std::uint32_t distinct = 0;
};

// Words of scratch memory internLines needs for `lines` keys in all.
std::size_t internScratchWords(std::size_t lines);

// False when cancelled (out is then unspecified). `scratch` holds at least
// internScratchWords(first.size() + second.size()) words; its contents are
// unspecified afterwards. Large inputs are interned by several threads.
bool internLines(const KeySequence& first, const KeySequence& second, InternedLines& out,
                 std::span<std::uint32_t> scratch, CancelPoll& poll);

// The same on `threads` threads (1: the single-threaded way), whatever the
// size; the ids are the same either way.
bool internLinesOn(std::size_t threads, const KeySequence& first, const KeySequence& second, InternedLines& out,
                   std::span<std::uint32_t> scratch, CancelPoll& poll);

// ---- align: the Myers search ----------------------------------------------

inline constexpr std::uint8_t kAnchorLevels = 2;

struct SearchLimits {
  std::int32_t costLimit = 0;         // mxcost
  std::int32_t heuristicMinCost = 0;  // heur_min
  std::int32_t snakeLength = 0;       // snake_cnt
  // Work (diagonals visited plus snake steps) of all searches together beyond
  // which the cost limit drops to degradedCostLimit.
  std::int64_t workBudget = 0;
  std::int32_t degradedCostLimit = 0;
  // Anchors (line_diff_anchors.cpp) are looked for in a box that reaches the
  // cost limit when it spans at least anchorMinLines lines (0: never).
  std::int32_t anchorMinLines = 0;
  // Run lengths to try in turn; a box cut along anchors of one length may
  // still be cut along the next when one of its pieces reaches the limit.
  std::int32_t anchorRuns[2] = {0, 0};
  std::int32_t anchorSampleShift = 0;
  bool minimal = false;
};

enum class SearchStatus { Minimal, Heuristic, Cancelled };

// Words of the two V arrays of a search over a and b elements.
inline std::size_t searchScratchWords(std::size_t a, std::size_t b) { return 2 * (a + b + 3) + 2; }

// Marks the changed elements of the id sequences a and b: element i of a is
// changed[aIndex[i]] = 1 in aChanged (likewise for b). Minimal unless a
// heuristic split was taken. `scratch` holds searchScratchWords(a, b) words.
SearchStatus markChanges(std::span<const std::uint32_t> a, std::span<const std::uint32_t> aIndex,
                         std::uint8_t* aChanged, std::span<const std::uint32_t> b,
                         std::span<const std::uint32_t> bIndex, std::uint8_t* bChanged, const SearchLimits& limits,
                         std::span<std::uint32_t> scratch, CancelPoll& poll);

struct Anchor {
  std::int32_t i1, i2;  // a run of equal ids starts at a[i1] and b[i2]
};

// Anchor points of the box [off1, lim1) × [off2, lim2) of the id sequences:
// starts of runs of `run` ids that occur once on each side of the box, among a
// content-defined sample of 1 in 2^sampleShift, reduced to the longest chain
// increasing on both sides. Out is empty when there are none. False when
// cancelled.
bool findAnchors(const std::uint32_t* ha1, std::int32_t off1, std::int32_t lim1, const std::uint32_t* ha2,
                 std::int32_t off2, std::int32_t lim2, std::int32_t run, std::int32_t sampleShift,
                 std::vector<Anchor>& out, CancelPoll& poll);

// xdiff's integer square root approximation: a power of two between sqrt(n)
// and 2·sqrt(n) (xdl_bogosqrt).
std::int64_t roughSqrt(std::int64_t n);

// ---- compact and emit -----------------------------------------------------

// One whole sequence during compaction. changed[-1] and changed[size] are
// readable zeros. Lines in [idStart, idStart + ids.size()) have ids; equality of
// other lines is decided on their keys.
struct ChangeSide {
  KeySequence keys;
  std::span<const std::uint32_t> ids;
  std::uint32_t idStart = 0;
  std::uint8_t* changed = nullptr;

  std::uint32_t size() const { return static_cast<std::uint32_t>(keys.size()); }
  bool same(std::uint32_t i, std::uint32_t j) const {
    const std::uint32_t ri = i - idStart;  // wraps (and fails the test) below idStart
    const std::uint32_t rj = j - idStart;
    if (ri < ids.size() && rj < ids.size()) return ids[ri] == ids[rj];
    return keys[i] == keys[j];
  }
};

// Slides groups of changes of `side` over equal neighbouring lines to merge
// them, keeping `other` in step (xdiff's xdl_change_compact without the indent
// heuristic). False when cancelled.
bool compactChanges(ChangeSide& side, const ChangeSide& other, CancelPoll& poll);

// Turns the change flags into operations: Equal runs, and between them one
// Delete, Insert or Replace. Throws std::logic_error when the flags do not
// describe an alignment (unequal counts of unchanged lines).
std::vector<DiffOp> emitOps(const std::uint8_t* oldChanged, std::uint32_t oldSize, const std::uint8_t* newChanged,
                            std::uint32_t newSize);

}  // namespace velmaris::line_diff::detail
