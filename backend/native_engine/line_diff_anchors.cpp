// Align, fallback for boxes the Myers search cannot afford: anchor points.
//
// xdiff's answer to a box whose search reaches the cost limit is to split at
// the furthest point either search reached. When the box holds blocks moved by
// more than the cost limit, that point is off the real alignment, and the rest
// of the box degrades into one large replace (git shows the same). Before
// taking it, the search asks for anchors instead, in the manner of patience
// diff: runs of anchorRun ids that occur exactly once on each side of the box
// (runs rather than single lines, so that text made of a few repeated lines
// still has anchors), chained by the longest sequence increasing on both sides,
// so that moved blocks drop out and the unmoved text is what the box is cut
// along. Only a content-defined sample of the runs is looked at (those whose
// hash has sampleShift chosen bits clear): equal runs are sampled alike on
// both sides, and the table stays small.
#include <algorithm>
#include <limits>

#include "line_diff_internal.h"

namespace velmaris::line_diff::detail {
namespace {

constexpr std::int32_t kNone = -1;
constexpr std::int32_t kMany = -2;
// The table is sized for this many slots per sampled run and given up on
// (no anchors) when it fills beyond kMaxLoad.
constexpr std::size_t kSlotsPerSample = 2;
constexpr double kMaxLoad = 0.75;

struct Entry {
  std::uint64_t key;  // 0: free
  std::int32_t pos1;  // start in a: kNone, kMany or the only one
  std::int32_t pos2;
};

inline std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0x9e3779b97f4a7c15ull;
  h ^= h >> 29;
  return h | 1;  // never 0, which marks a free entry
}

// Calls visit(start, key) for every run of `run` ids in ha[off, lim) whose key
// is sampled. Polynomial rolling hash over the ids, finished by a mix.
template <typename Visit>
bool forEachSampledRun(const std::uint32_t* ha, std::int32_t off, std::int32_t lim, std::int32_t run,
                       std::int32_t sampleShift, CancelPoll& poll, Visit&& visit) {
  constexpr std::uint64_t kBase = 0x100000001b3ull;
  // Sampled on middle bits of the key: the table index uses the top bits and
  // the low bit is forced to 1.
  constexpr int kSampleBits = 24;
  const std::uint64_t sampleMask = (std::uint64_t{1} << sampleShift) - 1;
  if (lim - off < run) return true;
  std::uint64_t top = 1;  // kBase^(run-1)
  for (std::int32_t t = 1; t < run; ++t) top *= kBase;
  std::uint64_t h = 0;
  for (std::int32_t t = 0; t < run; ++t) h = h * kBase + ha[off + t] + 1;
  for (std::int32_t i = off;; ++i) {
    const std::uint64_t key = finish(h);
    if (((key >> kSampleBits) & sampleMask) == 0) {
      if (!visit(i, key)) return false;
    }
    if (i + run >= lim) break;
    h = (h - (ha[i] + 1ull) * top) * kBase + ha[i + run] + 1;
    if ((i & 0xfff) == 0 && poll.tick(0x1000)) return false;
  }
  return true;
}

}  // namespace

bool findAnchors(const std::uint32_t* ha1, std::int32_t off1, std::int32_t lim1, const std::uint32_t* ha2,
                 std::int32_t off2, std::int32_t lim2, std::int32_t run, std::int32_t sampleShift,
                 std::vector<Anchor>& out, CancelPoll& poll) {
  out.clear();
  if (run <= 0 || lim1 - off1 < run || lim2 - off2 < run) return true;
  const std::size_t expected =
      (static_cast<std::size_t>(lim1 - off1) + static_cast<std::size_t>(lim2 - off2)) >> sampleShift;
  const std::size_t capacity = kSlotsPerSample * expected + 64;
  const auto maxUsed = static_cast<std::size_t>(static_cast<double>(capacity) * kMaxLoad);
  BigArray<Entry> table(capacity);
  std::fill(table.data(), table.data() + capacity, Entry{0, kNone, kNone});
  std::size_t used = 0;
  bool full = false;
  const auto find = [&](std::uint64_t key) -> Entry* {
    std::size_t slot = static_cast<std::size_t>((static_cast<unsigned __int128>(key) * capacity) >> 64);
    for (;;) {
      Entry& e = table[slot];
      if (e.key == key || e.key == 0) return &e;
      if (++slot == capacity) slot = 0;
    }
  };
  const auto note = [](std::int32_t& slot, std::int32_t pos) { slot = slot == kNone ? pos : kMany; };

  bool ok = forEachSampledRun(ha1, off1, lim1, run, sampleShift, poll, [&](std::int32_t i, std::uint64_t key) {
    Entry* e = find(key);
    if (e->key == 0) {
      if (++used > maxUsed) {
        full = true;
        return false;
      }
      e->key = key;
    }
    note(e->pos1, i);
    return true;
  });
  if (full) return !poll.seen();
  if (!ok) return false;
  ok = forEachSampledRun(ha2, off2, lim2, run, sampleShift, poll, [&](std::int32_t j, std::uint64_t key) {
    Entry* e = find(key);
    if (e->key != 0) note(e->pos2, j);  // runs absent from a cannot anchor
    return true;
  });
  if (!ok) return false;

  // Runs once on each side, checked id by id (the key is only a hash).
  for (std::size_t s = 0; s < capacity; ++s) {
    const Entry& e = table[s];
    if (e.key == 0 || e.pos1 < 0 || e.pos2 < 0) continue;
    if (std::equal(ha1 + e.pos1, ha1 + e.pos1 + run, ha2 + e.pos2)) out.push_back(Anchor{e.pos1, e.pos2});
  }
  table = BigArray<Entry>();
  std::sort(out.begin(), out.end(), [](const Anchor& x, const Anchor& y) { return x.i2 < y.i2; });

  // Longest chain increasing in i1 (i2 already increases): patience sorting,
  // tails[l] = index of the smallest last i1 of a chain of length l + 1.
  std::vector<std::int32_t> tails, previous(out.size(), -1);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), out[k].i1,
                                     [&](std::int32_t t, std::int32_t i1) { return out[t].i1 < i1; });
    if (at != tails.begin()) previous[k] = *(at - 1);
    if (at == tails.end())
      tails.push_back(static_cast<std::int32_t>(k));
    else
      *at = static_cast<std::int32_t>(k);
  }
  std::vector<Anchor> chain(tails.size());
  for (std::int32_t k = tails.empty() ? -1 : tails.back(), l = static_cast<std::int32_t>(tails.size()) - 1; k >= 0;
       k = previous[k], --l) {
    chain[l] = out[k];
  }
  out = std::move(chain);
  return true;
}

}  // namespace velmaris::line_diff::detail
