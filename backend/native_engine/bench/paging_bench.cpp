// One 2,000-row page out of a session of 16 million lines per side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "native_engine/comparison_session.h"
#include "native_engine/session_paging.h"

namespace {

constexpr std::size_t kLines = 16'000'000;

// Built on the first call and then shared by the benchmarks. Callers fetch it before their timed
// loop, so building it is not measured.
const velmaris::ComparisonSession& session() {
  static const std::shared_ptr<velmaris::ComparisonSession> built = [] {
    std::string left, right;
    // The longest line is 40 bytes (8 digits for the index, 3 for the remainder), and "changed "
    // makes it 48, so neither string has to grow. The 64-byte buffer likewise never truncates,
    // which keeps n equal to the bytes written.
    left.reserve(kLines * 48);
    right.reserve(kLines * 48);
    char line[64];
    for (std::size_t i = 0; i < kLines; ++i) {
      const int n = std::snprintf(line, sizeof line, "%zu INFO request handled in %zu ms\n", i, i % 997);
      left.append(line, static_cast<std::size_t>(n));
      // Every 500th line differs, so pages mix equal and modified rows.
      if (i % 500 == 0) right += "changed ";
      right.append(line, static_cast<std::size_t>(n));
    }
    return velmaris::compareSides(velmaris::splitLines(std::move(left)), velmaris::splitLines(std::move(right)), false);
  }();
  return *built;
}

void pageAt(benchmark::State& state, velmaris::Layout layout) {
  const auto& s = session();
  // Starts halfway down, so a cost that grew with the distance from the first row would show.
  const std::uint64_t start = velmaris::rowCount(s, layout) / 2;
  for (auto _ : state) {
    velmaris::Json page = velmaris::diffPage(s, layout, start, velmaris::kMaxPageRows);
    // The page is also destroyed within the iteration, so freeing it counts towards the time.
    benchmark::DoNotOptimize(page);
  }
}

void BM_SplitPage(benchmark::State& state) { pageAt(state, velmaris::Layout::Split); }
void BM_UnifiedPage(benchmark::State& state) { pageAt(state, velmaris::Layout::Unified); }

// The page as the bridge sends it: built and serialised.
void BM_SplitPageSerialised(benchmark::State& state) {
  const auto& s = session();
  // The same midpoint idea as in pageAt, taken from the split rows directly.
  const std::uint64_t start = s.splitRows.size() / 2;
  for (auto _ : state) {
    std::string text = velmaris::diffPage(s, velmaris::Layout::Split, start, velmaris::kMaxPageRows).dump();
    benchmark::DoNotOptimize(text);
  }
}

}  // namespace

BENCHMARK(BM_SplitPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnifiedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitPageSerialised)->Unit(benchmark::kMillisecond);
