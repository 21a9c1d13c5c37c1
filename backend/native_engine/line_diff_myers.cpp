// Align: Myers' O(ND) difference algorithm with the linear-space divide and
// conquer on the middle snake (E. Myers, "An O(ND) Difference Algorithm and Its
// Variations", 1986), following git's xdiff/xdiffi.c (xdl_split and
// xdl_recs_cmp) including its two ways of bounding the time:
//   * the "interesting snake" heuristic: once the cost is above
//     heuristicMinCost (or at the cost limit), a diagonal that got far from its
//     corner and ends in a run of snakeLength equal lines is taken as the split
//     point;
//   * the cost limit (mxcost): once the cost reaches it and no diagonal is
//     interesting, the furthest reaching point of either search is taken.
// and one more, since xdiff's limit still allows O(N·sqrt(N)) on input where
// every split hits it (random text over a few lines, reversed files): once the
// searches together have done workBudget steps, the cost limit drops to
// degradedCostLimit for all boxes, even those that were to be solved exactly,
// so the rest takes time linear in its size.
// Either way the sub-box on the side of the path that was actually searched is
// then solved without heuristics (its cost is bounded by the search so far).
// Without a heuristic split the result is a minimal edit script.
//
// The two V arrays are int32 and indexed by diagonal k = i1 - i2 of the whole
// problem, so every sub-box reuses them: 8 bytes per line in all.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "line_diff_internal.h"

namespace velmaris::line_diff::detail {

std::int64_t roughSqrt(std::int64_t n) {
  std::int64_t i = 1;
  for (; n > 0; n >>= 2) i <<= 1;
  return i;
}

namespace {

// A diagonal is "interesting" when its distance travelled, less its distance
// from the middle diagonal, exceeds this many times the cost (XDL_K_HEUR).
constexpr std::int32_t kInterestingFactor = 4;
// Sentinel of the backward V array: beyond any position (XDL_LINE_MAX).
constexpr std::int32_t kFarEnd = std::numeric_limits<std::int32_t>::max();

struct Split {
  std::int32_t i1 = 0, i2 = 0;
  bool minLo = true, minHi = true;
};

struct Box {
  std::int32_t off1, lim1, off2, lim2;
  bool needMin;
  std::uint8_t anchorLevel;  // anchor run lengths already tried on this box or one around it
};

enum class SplitResult { Cancelled, Split, Anchored };

class Search {
 public:
  // v: searchScratchWords(a.size(), b.size()) words; entries are written
  // before they are read.
  Search(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, const SearchLimits& limits,
         std::int32_t* v, CancelPoll& poll)
      : ha1_(a.data()), ha2_(b.data()), limits_(limits), poll_(poll) {
    const std::size_t ndiags = a.size() + b.size() + 3;
    kvdf_ = v + b.size() + 1;
    kvdb_ = v + ndiags + b.size() + 1;
  }

  bool heuristicUsed() const { return heuristic_; }

  const std::vector<Anchor>& anchors() const { return anchors_; }

  // Finds a split point of the box, or at the cost limit possibly a chain of
  // anchors() to cut it along.
  SplitResult split(std::int32_t off1, std::int32_t lim1, std::int32_t off2, std::int32_t lim2, bool needMin,
                    std::uint8_t& anchorLevel, Split& spl) {
    const std::uint32_t* ha1 = ha1_;
    const std::uint32_t* ha2 = ha2_;
    std::int32_t* kvdf = kvdf_;
    std::int32_t* kvdb = kvdb_;
    const std::int32_t dmin = off1 - lim2, dmax = lim1 - off2;
    const std::int32_t fmid = off1 - off2, bmid = lim1 - lim2;
    const bool odd = ((fmid - bmid) & 1) != 0;
    std::int32_t fmin = fmid, fmax = fmid;
    std::int32_t bmin = bmid, bmax = bmid;
    const std::int32_t snakeLength = limits_.snakeLength;

    kvdf[fmid] = off1;
    kvdb[bmid] = lim1;

    for (std::int32_t ec = 1;; ++ec) {
      bool gotSnake = false;
      std::int64_t work = 0;

      // Widen the range of diagonals by one; at the box's edge step back
      // instead so that the parity of the range is kept. The value just
      // outside the range is a sentinel that never wins.
      if (fmin > dmin)
        kvdf[--fmin - 1] = -1;
      else
        ++fmin;
      if (fmax < dmax)
        kvdf[++fmax + 1] = -1;
      else
        --fmax;

      for (std::int32_t d = fmax; d >= fmin; d -= 2) {
        // Ties go to the move along the old sequence (a deletion), so the old
        // side's lines come first.
        std::int32_t i1 = kvdf[d - 1] >= kvdf[d + 1] ? kvdf[d - 1] + 1 : kvdf[d + 1];
        const std::int32_t prev1 = i1;
        std::int32_t i2 = i1 - d;
        for (; i1 < lim1 && i2 < lim2 && ha1[i1] == ha2[i2]; ++i1, ++i2) {
        }
        work += 1 + (i1 - prev1);
        if (i1 - prev1 > snakeLength) gotSnake = true;
        kvdf[d] = i1;
        if (odd && bmin <= d && d <= bmax && kvdb[d] <= i1) {
          spl = Split{i1, i2, true, true};
          return SplitResult::Split;
        }
      }

      if (bmin > dmin)
        kvdb[--bmin - 1] = kFarEnd;
      else
        ++bmin;
      if (bmax < dmax)
        kvdb[++bmax + 1] = kFarEnd;
      else
        --bmax;

      for (std::int32_t d = bmax; d >= bmin; d -= 2) {
        std::int32_t i1 = kvdb[d - 1] < kvdb[d + 1] ? kvdb[d - 1] : kvdb[d + 1] - 1;
        const std::int32_t prev1 = i1;
        std::int32_t i2 = i1 - d;
        for (; i1 > off1 && i2 > off2 && ha1[i1 - 1] == ha2[i2 - 1]; --i1, --i2) {
        }
        work += 1 + (prev1 - i1);
        if (prev1 - i1 > snakeLength) gotSnake = true;
        kvdb[d] = i1;
        if (!odd && fmin <= d && d <= fmax && i1 <= kvdf[d]) {
          spl = Split{i1, i2, true, true};
          return SplitResult::Split;
        }
      }

      if (poll_.tick(work)) return SplitResult::Cancelled;
      // All work counts, that of boxes that must be solved exactly too; once
      // the budget is spent they are no longer solved exactly either.
      spent_ += work;
      if (spent_ > limits_.workBudget && !degraded_ && !limits_.minimal) {
        limits_.costLimit = std::min(limits_.costLimit, limits_.degradedCostLimit);
        degraded_ = true;
      }
      if (needMin && !degraded_) continue;

      // The "interesting snake" heuristic: a diagonal whose distance from the
      // corner, less its distance from the middle diagonal, is above
      // kInterestingFactor times the cost and which ends in a run of
      // snakeLength equal lines is a good place to split.
      const bool atLimit = ec >= limits_.costLimit;
      if ((gotSnake && ec > limits_.heuristicMinCost) || atLimit) {
        std::int32_t best = 0;
        for (std::int32_t d = fmax; d >= fmin; d -= 2) {
          const std::int32_t dd = d > fmid ? d - fmid : fmid - d;
          const std::int32_t i1 = kvdf[d];
          const std::int32_t i2 = i1 - d;
          const std::int32_t v = (i1 - off1) + (i2 - off2) - dd;
          if (v > kInterestingFactor * ec && v > best && off1 + snakeLength <= i1 && i1 < lim1 &&
              off2 + snakeLength <= i2 && i2 < lim2) {
            for (std::int32_t k = 1; ha1[i1 - k] == ha2[i2 - k]; ++k) {
              if (k == snakeLength) {
                best = v;
                spl.i1 = i1;
                spl.i2 = i2;
                break;
              }
            }
          }
        }
        if (best > 0) {
          spl.minLo = true;
          spl.minHi = false;
          heuristic_ = true;
          return SplitResult::Split;
        }

        for (std::int32_t d = bmax; d >= bmin; d -= 2) {
          const std::int32_t dd = d > bmid ? d - bmid : bmid - d;
          const std::int32_t i1 = kvdb[d];
          const std::int32_t i2 = i1 - d;
          const std::int32_t v = (lim1 - i1) + (lim2 - i2) - dd;
          if (v > kInterestingFactor * ec && v > best && off1 < i1 && i1 <= lim1 - snakeLength && off2 < i2 &&
              i2 <= lim2 - snakeLength) {
            for (std::int32_t k = 0; ha1[i1 + k] == ha2[i2 + k]; ++k) {
              if (k == snakeLength - 1) {
                best = v;
                spl.i1 = i1;
                spl.i2 = i2;
                break;
              }
            }
          }
        }
        if (best > 0) {
          spl.minLo = false;
          spl.minHi = true;
          heuristic_ = true;
          return SplitResult::Split;
        }
      }

      // Enough is enough. Cut the box along anchors if it has some, else take
      // the furthest reaching point, by i1 + i2, of whichever search got
      // further from its corner.
      const bool anchorBox = limits_.anchorMinLines > 0 && (lim1 - off1) + (lim2 - off2) >= limits_.anchorMinLines;
      for (; atLimit && anchorBox && anchorLevel < kAnchorLevels; ++anchorLevel) {
        const std::int32_t run = limits_.anchorRuns[anchorLevel];
        if (!findAnchors(ha1, off1, lim1, ha2, off2, lim2, run, limits_.anchorSampleShift, anchors_, poll_))
          return SplitResult::Cancelled;
        if (!anchors_.empty()) {
          ++anchorLevel;
          heuristic_ = true;
          return SplitResult::Anchored;
        }
      }
      if (atLimit) {
        std::int32_t fbest = -1, fbest1 = -1;
        for (std::int32_t d = fmax; d >= fmin; d -= 2) {
          std::int32_t i1 = std::min(kvdf[d], lim1);
          std::int32_t i2 = i1 - d;
          if (lim2 < i2) {
            i1 = lim2 + d;
            i2 = lim2;
          }
          if (fbest < i1 + i2) {
            fbest = i1 + i2;
            fbest1 = i1;
          }
        }
        std::int32_t bbest = kFarEnd, bbest1 = kFarEnd;
        for (std::int32_t d = bmax; d >= bmin; d -= 2) {
          std::int32_t i1 = std::max(off1, kvdb[d]);
          std::int32_t i2 = i1 - d;
          if (i2 < off2) {
            i1 = off2 + d;
            i2 = off2;
          }
          if (i1 + i2 < bbest) {
            bbest = i1 + i2;
            bbest1 = i1;
          }
        }
        if ((lim1 + lim2) - bbest < fbest - (off1 + off2)) {
          spl = Split{fbest1, fbest - fbest1, true, false};
        } else {
          spl = Split{bbest1, bbest - bbest1, false, true};
        }
        heuristic_ = true;
        return SplitResult::Split;
      }
    }
  }

 private:
  const std::uint32_t* ha1_;
  const std::uint32_t* ha2_;
  SearchLimits limits_;
  CancelPoll& poll_;
  std::int32_t* kvdf_ = nullptr;
  std::int32_t* kvdb_ = nullptr;
  std::vector<Anchor> anchors_;
  std::int64_t spent_ = 0;
  bool heuristic_ = false;
  bool degraded_ = false;
};

}  // namespace

SearchStatus markChanges(std::span<const std::uint32_t> a, std::span<const std::uint32_t> aIndex,
                         std::uint8_t* aChanged, std::span<const std::uint32_t> b,
                         std::span<const std::uint32_t> bIndex, std::uint8_t* bChanged, const SearchLimits& limits,
                         std::span<std::uint32_t> scratch, CancelPoll& poll) {
  const std::uint32_t* ha1 = a.data();
  const std::uint32_t* ha2 = b.data();
  if (scratch.size() < searchScratchWords(a.size(), b.size()))
    throw std::logic_error("line diff: search scratch too small");
  Search search(a, b, limits, reinterpret_cast<std::int32_t*>(scratch.data()), poll);
  // Divide and conquer with an explicit stack: heuristic splits can make the
  // recursion deep and lopsided.
  std::vector<Box> stack;
  stack.push_back(
      Box{0, static_cast<std::int32_t>(a.size()), 0, static_cast<std::int32_t>(b.size()), limits.minimal, 0});
  while (!stack.empty()) {
    Box box = stack.back();
    stack.pop_back();
    if (poll.tick()) return SearchStatus::Cancelled;
    // Shrink the box by the snakes at both of its corners.
    while (box.off1 < box.lim1 && box.off2 < box.lim2 && ha1[box.off1] == ha2[box.off2]) {
      ++box.off1;
      ++box.off2;
    }
    while (box.off1 < box.lim1 && box.off2 < box.lim2 && ha1[box.lim1 - 1] == ha2[box.lim2 - 1]) {
      --box.lim1;
      --box.lim2;
    }
    if (box.off1 == box.lim1) {
      for (std::int32_t i2 = box.off2; i2 < box.lim2; ++i2) bChanged[bIndex[i2]] = 1;
    } else if (box.off2 == box.lim2) {
      for (std::int32_t i1 = box.off1; i1 < box.lim1; ++i1) aChanged[aIndex[i1]] = 1;
    } else {
      Split spl;
      // Pieces inherit the anchor run lengths tried, so that no stretch of
      // the sequences is looked at for anchors of one length twice.
      std::uint8_t level = box.anchorLevel;
      const SplitResult result = search.split(box.off1, box.lim1, box.off2, box.lim2, box.needMin, level, spl);
      if (result == SplitResult::Cancelled) return SearchStatus::Cancelled;
      if (result == SplitResult::Split) {
        stack.push_back(Box{spl.i1, box.lim1, spl.i2, box.lim2, spl.minHi, level});
        stack.push_back(Box{box.off1, spl.i1, box.off2, spl.i2, spl.minLo, level});
      } else {
        // The pieces between consecutive anchors, last first so that the
        // first is searched first. The anchors increase strictly on both
        // sides and lie inside the box.
        const std::vector<Anchor>& anchors = search.anchors();
        std::int32_t lim1 = box.lim1, lim2 = box.lim2;
        for (std::size_t k = anchors.size(); k-- > 0;) {
          stack.push_back(Box{anchors[k].i1, lim1, anchors[k].i2, lim2, false, level});
          lim1 = anchors[k].i1;
          lim2 = anchors[k].i2;
        }
        stack.push_back(Box{box.off1, lim1, box.off2, lim2, false, level});
      }
    }
  }
  return search.heuristicUsed() ? SearchStatus::Heuristic : SearchStatus::Minimal;
}

}  // namespace velmaris::line_diff::detail
