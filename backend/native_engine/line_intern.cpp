// Prepare, step 1: every distinct line key gets a dense integer id, so that the
// search compares integers and never touches the bytes again (as git's
// xdiff/xprepare.c and imara-diff's intern.rs do).
//
// The table is open addressing with linear probing. A slot holds 32 bits of the
// key's hash and the position of the key's first occurrence; the id of that
// occurrence is read back from the ids already written. So the table costs
// 8 bytes a slot and nothing per distinct key besides, and it is freed as soon
// as the ids are known.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "line_diff_internal.h"
#include "parallel_ranges.h"

namespace velmaris::line_diff::detail {

void* allocateBig(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes < kHugePage) {
    void* p = std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__)
  madvise(p, rounded, MADV_HUGEPAGE);  // advisory: failure only costs speed
#endif
  return p;
}

namespace {

// Slots per key to intern. Every line could be distinct, so the table is
// sized by lines: 1.25 slots (10 bytes) a line puts the load at 0.8 in that
// worst case (about 3 probes for a hit, 13 for a miss) and at about 0.4 for
// two versions of one file, where half the lines are shared. While interning
// the table is the largest thing besides the texts; at 1.6 slots a 1 GB pair
// peaked 45 MB higher, and a pair of unrelated 200 MB texts (nearly all lines
// distinct) interned no faster.
constexpr double kSlotsPerKey = 1.25;
// Hashes are computed this many lines ahead and their slots prefetched, so the
// cache misses of the (large, randomly accessed) table overlap.
constexpr std::size_t kPrefetchDistance = 16;

constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

struct Slot {
  std::uint32_t tag;  // low 32 bits of the hash
  std::uint32_t pos;  // position of the first occurrence; kEmpty when free
};

inline std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint64_t load32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// A multiply-mix hash in the manner of wyhash: 16 bytes a step. Collisions only
// cost a comparison; equality is always decided on the bytes.
std::uint64_t hashKey(std::string_view key) {
  constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t len = key.size();
  std::uint64_t seed = mix(static_cast<std::uint64_t>(len) ^ k0, k1);
  while (len > 16) {
    seed = mix(load64(p) ^ k1, load64(p + 8) ^ seed);
    p += 16;
    len -= 16;
  }
  std::uint64_t a = 0, b = 0;
  if (len > 8) {
    a = load64(p);
    b = load64(p + len - 8);
  } else if (len >= 4) {
    a = load32(p);
    b = load32(p + len - 4);
  } else if (len > 0) {
    a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[len >> 1]} << 8) | p[len - 1];
  }
  return mix(a ^ k1 ^ seed, b ^ k2 ^ seed);
}

inline std::size_t slotOf(std::uint64_t hash, std::size_t capacity) {
  return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * capacity) >> 64);
}

// Interning in parallel splits the keys by the top bits of their hash into
// this many buckets, each with a table of its own; a thread owns a share of
// the buckets, so no table is shared.
constexpr unsigned kBucketBits = 3;
constexpr std::uint32_t kBuckets = 1u << kBucketBits;
constexpr unsigned kLocalBits = 32 - kBucketBits;
constexpr std::uint32_t kLocalMask = (1u << kLocalBits) - 1;
inline std::uint32_t bucketOf(std::uint32_t value) { return value >> kLocalBits; }
// Below this many lines threads cost more than they save.
constexpr std::size_t kParallelInternFrom = std::size_t{1} << 20;

inline std::size_t slotsFor(std::size_t keys) {
  return static_cast<std::size_t>(static_cast<double>(keys) * kSlotsPerKey) + 1;
}

bool internSequential(const KeySequence& first, const KeySequence& second, InternedLines& out,
                      std::span<std::uint32_t> scratch, CancelPoll& poll);
bool internInBuckets(std::size_t threads, const KeySequence& first, const KeySequence& second, InternedLines& out,
                     std::span<std::uint32_t> scratch, CancelPoll& poll);

}  // namespace

std::size_t internScratchWords(std::size_t lines) {
  // Room for the tables of all buckets, each rounded up.
  return (slotsFor(lines) + kBuckets) * (sizeof(Slot) / 4);
}

bool internLinesOn(std::size_t threads, const KeySequence& first, const KeySequence& second, InternedLines& out,
                   std::span<std::uint32_t> scratch, CancelPoll& poll) {
  if (threads <= 1) return internSequential(first, second, out, scratch, poll);
  return internInBuckets(std::min<std::size_t>(threads, kBuckets), first, second, out, scratch, poll);
}

bool internLines(const KeySequence& first, const KeySequence& second, InternedLines& out,
                 std::span<std::uint32_t> scratch, CancelPoll& poll) {
  const std::size_t total = first.size() + second.size();
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = total < kParallelInternFrom ? 1 : std::min({cores, kMaxPassThreads, std::size_t{kBuckets}});
  return internLinesOn(threads, first, second, out, scratch, poll);
}

namespace {

bool internSequential(const KeySequence& first, const KeySequence& second, InternedLines& out,
                      std::span<std::uint32_t> scratch, CancelPoll& poll) {
  const std::size_t firstSize = first.size();
  const std::size_t total = firstSize + second.size();
  out.ids = BigArray<std::uint32_t>(total);  // every entry is written below
  out.distinct = 0;
  if (total == 0) return true;
  const auto keyAt = [&](std::size_t pos) -> std::string_view {
    return pos < firstSize ? first[pos] : second[pos - firstSize];
  };

  const std::size_t capacity = slotsFor(total);
  if (scratch.size() < capacity * (sizeof(Slot) / 4)) throw std::logic_error("line diff: intern scratch too small");
  Slot* table = reinterpret_cast<Slot*>(scratch.data());
  std::fill(table, table + capacity, Slot{0, kEmpty});
  std::uint32_t next = 0;
  std::int64_t offset = 0;  // position in first minus position in second (see below)

  // The id of the key at pos, entering it when new.
  const auto intern = [&](std::size_t pos, std::uint64_t hash) {
    const std::string_view key = keyAt(pos);
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t slot = slotOf(hash, capacity);;) {
      Slot& s = table[slot];
      if (s.pos == kEmpty) {
        s = Slot{tag, static_cast<std::uint32_t>(pos)};
        out.ids[pos] = next++;
        return;
      }
      if (s.tag == tag && keyAt(s.pos) == key) {
        out.ids[pos] = out.ids[s.pos];
        if (pos >= firstSize && s.pos < firstSize)
          offset = static_cast<std::int64_t>(s.pos) - static_cast<std::int64_t>(pos - firstSize);
        return;
      }
      if (++slot == capacity) slot = 0;
    }
  };

  // Lines of the second sequence are first compared with the line of the first
  // at the same offset as the last line found through the table: in similar
  // files that is almost always the same line, and comparing it (memory read in
  // order) is much cheaper than a probe of the table (a cache miss).
  const auto guessed = [&](std::size_t pos) {
    if (pos < firstSize) return false;
    const std::int64_t guess = static_cast<std::int64_t>(pos - firstSize) + offset;
    if (guess < 0 || guess >= static_cast<std::int64_t>(firstSize) || first[guess] != second[pos - firstSize])
      return false;
    out.ids[pos] = out.ids[guess];
    return true;
  };

  // Hashes are computed kPrefetchDistance lines ahead and their slots
  // prefetched, except for lines whose guess already holds then; those keep
  // the offset it held at, and if it is still the offset when their turn comes
  // the comparison is not repeated.
  struct Ahead {
    std::uint64_t hash;
    std::int64_t guessOffset;
    bool guessHeld;
  };
  Ahead ahead[kPrefetchDistance];
  const auto lookAhead = [&](std::size_t pos) {
    Ahead& a = ahead[pos % kPrefetchDistance];
    a.guessHeld = false;
    if (pos >= firstSize) {
      const std::int64_t guess = static_cast<std::int64_t>(pos - firstSize) + offset;
      if (guess >= 0 && guess < static_cast<std::int64_t>(firstSize) && first[guess] == second[pos - firstSize]) {
        a.guessHeld = true;
        a.guessOffset = offset;
        return;
      }
    }
    a.hash = hashKey(keyAt(pos));
    __builtin_prefetch(&table[slotOf(a.hash, capacity)]);
  };
  for (std::size_t pos = 0; pos < std::min(kPrefetchDistance, total); ++pos) lookAhead(pos);

  for (std::size_t pos = 0; pos < total; ++pos) {
    if (poll.tick()) return false;
    const Ahead a = ahead[pos % kPrefetchDistance];
    if (pos + kPrefetchDistance < total) lookAhead(pos + kPrefetchDistance);
    if (a.guessHeld && a.guessOffset == offset) {
      out.ids[pos] = out.ids[static_cast<std::size_t>(static_cast<std::int64_t>(pos - firstSize) + offset)];
      continue;
    }
    if (guessed(pos)) continue;
    intern(pos, a.guessHeld ? hashKey(keyAt(pos)) : a.hash);
  }
  out.distinct = next;
  return true;
}

bool internInBuckets(std::size_t threads, const KeySequence& first, const KeySequence& second, InternedLines& out,
                     std::span<std::uint32_t> scratch, CancelPoll& poll) {
  const std::size_t firstSize = first.size();
  const std::size_t total = firstSize + second.size();
  out.ids = BigArray<std::uint32_t>(total);
  out.distinct = 0;
  if (total == 0) return true;
  const auto keyAt = [&](std::size_t pos) -> std::string_view {
    return pos < firstSize ? first[pos] : second[pos - firstSize];
  };
  // Threads read each other's entries only for their bucket, which the top
  // bits tell in every form an entry takes (hash, then bucket and local id).
  std::uint32_t* const ids = out.ids.data();
  const auto load = [ids](std::size_t pos) {
    return std::atomic_ref<std::uint32_t>(ids[pos]).load(std::memory_order_relaxed);
  };
  const auto store = [ids](std::size_t pos, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(ids[pos]).store(value, std::memory_order_relaxed);
  };
  std::atomic<bool> cancelled{false};

  // 1. Every key's hash (its top 32 bits), and the keys of each bucket.
  std::vector<std::array<std::size_t, kBuckets>> perPart(threads);
  runParts(threads, [&](std::size_t k) {
    CancelPoll own(poll.flag());
    auto& counts = perPart[k];
    counts.fill(0);
    for (std::size_t pos = total * k / threads, end = total * (k + 1) / threads; pos < end; ++pos) {
      if (own.tick()) return cancelled.store(true);
      const auto hash = static_cast<std::uint32_t>(hashKey(keyAt(pos)) >> 32);
      store(pos, hash);
      ++counts[bucketOf(hash)];
    }
  });
  if (cancelled.load()) return false;

  // 2. Each bucket's table, sized for all of its keys being distinct.
  std::array<std::size_t, kBuckets> tableAt{}, capacity{};
  std::size_t slots = 0;
  for (std::uint32_t b = 0; b < kBuckets; ++b) {
    std::size_t keys = 0;
    for (const auto& counts : perPart) keys += counts[b];
    tableAt[b] = slots;
    capacity[b] = slotsFor(keys);
    slots += capacity[b];
  }
  if (scratch.size() < slots * (sizeof(Slot) / 4)) throw std::logic_error("line diff: intern scratch too small");
  Slot* const tables = reinterpret_cast<Slot*>(scratch.data());

  // 3. Each thread walks every line and interns those of its buckets,
  // numbering them per bucket. As in the single-threaded way, a line of the
  // second sequence is first compared with the line of the first at the
  // offset its bucket last matched at.
  std::array<std::uint32_t, kBuckets> distinct{};
  runParts(threads, [&](std::size_t t) {
    CancelPoll own(poll.flag());
    std::array<std::int64_t, kBuckets> offset{};
    for (std::uint32_t b = 0; b < kBuckets; ++b)
      if (b % threads == t) std::fill(tables + tableAt[b], tables + tableAt[b] + capacity[b], Slot{0, kEmpty});
    for (std::size_t pos = 0; pos < total; ++pos) {
      if (own.tick()) return cancelled.store(true);
      const std::uint32_t hash = load(pos);
      const std::uint32_t b = bucketOf(hash);
      if (b % threads != t) continue;
      const std::string_view key = keyAt(pos);
      if (pos >= firstSize) {
        const std::int64_t guess = static_cast<std::int64_t>(pos - firstSize) + offset[b];
        if (guess >= 0 && guess < static_cast<std::int64_t>(firstSize)) {
          const std::uint32_t there = load(static_cast<std::size_t>(guess));
          if (bucketOf(there) == b && first[static_cast<std::size_t>(guess)] == key) {
            store(pos, there);
            continue;
          }
        }
      }
      Slot* const table = tables + tableAt[b];
      const std::size_t cap = capacity[b];
      for (std::size_t slot = static_cast<std::size_t>((std::uint64_t{hash & kLocalMask} * cap) >> kLocalBits);;) {
        Slot& s = table[slot];
        if (s.pos == kEmpty) {
          s = Slot{hash, static_cast<std::uint32_t>(pos)};
          store(pos, (b << kLocalBits) | distinct[b]++);
          break;
        }
        if (s.tag == hash && keyAt(s.pos) == key) {
          store(pos, load(s.pos));
          if (pos >= firstSize && s.pos < firstSize)
            offset[b] = static_cast<std::int64_t>(s.pos) - static_cast<std::int64_t>(pos - firstSize);
          break;
        }
        if (++slot == cap) slot = 0;
      }
    }
  });
  if (cancelled.load()) return false;

  // 4. Dense ids in order of first appearance, as the single-threaded way
  // numbers them, through a map from (bucket, local id) over the tables' room.
  std::array<std::size_t, kBuckets> mapAt{};
  std::size_t mapped = 0;
  for (std::uint32_t b = 0; b < kBuckets; ++b) {
    mapAt[b] = mapped;
    mapped += distinct[b];
  }
  std::uint32_t* const map = scratch.data();
  std::fill(map, map + mapped, kEmpty);
  std::uint32_t next = 0;
  for (std::size_t pos = 0; pos < total; ++pos) {
    if (poll.tick()) return false;
    const std::uint32_t local = ids[pos];
    std::uint32_t& id = map[mapAt[bucketOf(local)] + (local & kLocalMask)];
    if (id == kEmpty) id = next++;
    ids[pos] = id;
  }
  out.distinct = next;
  return true;
}

}  // namespace

}  // namespace velmaris::line_diff::detail
