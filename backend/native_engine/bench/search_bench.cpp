// Finding text in a session of 20 million lines per side, against GNU grep
// over the same two files as the peer: the time to the first match near the
// end, and to count every matching row.
//
//   build/backend/native_engine/native_engine_bench --benchmark_filter='Search|Grep'
//
// The session is about 2.5 GB in memory; the files are written under /tmp and
// removed at exit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "native_engine/comparison_session.h"
#include "native_engine/session_search.h"

namespace {

constexpr std::size_t kLines = 20'000'000;
// The query sits this many lines before the end, in both files.
constexpr std::size_t kNeedleLine = kLines - 1'000;
constexpr const char* kNeedle = "needle-token";
// "handled in 42 ms" is on every 997th line of both files.
constexpr const char* kCommon = "handled in 42 ms";

struct Corpus {
  std::shared_ptr<velmaris::ComparisonSession> session;
  std::filesystem::path left, right;
  ~Corpus() {
    std::error_code ignored;
    std::filesystem::remove(left, ignored);
    std::filesystem::remove(right, ignored);
  }
};

const Corpus& corpus() {
  static const Corpus built = [] {
    std::string left, right;
    left.reserve(kLines * 44);
    right.reserve(kLines * 44);
    char line[96];
    for (std::size_t i = 0; i < kLines; ++i) {
      const int n = i == kNeedleLine
                        ? std::snprintf(line, sizeof line, "%zu WARN %s reached\n", i, kNeedle)
                        : std::snprintf(line, sizeof line, "%zu INFO request handled in %zu ms\n", i, i % 997);
      left.append(line, static_cast<std::size_t>(n));
      // Every 1,000th line differs, so the rows mix equal and modified ones.
      if (i % 1000 == 0) right += "changed ";
      right.append(line, static_cast<std::size_t>(n));
    }
    Corpus c;
    const auto dir = std::filesystem::temp_directory_path();
    c.left = dir / "velmaris-search-bench-left.txt";
    c.right = dir / "velmaris-search-bench-right.txt";
    std::ofstream(c.left, std::ios::binary).write(left.data(), static_cast<std::streamsize>(left.size()));
    std::ofstream(c.right, std::ios::binary).write(right.data(), static_cast<std::streamsize>(right.size()));
    c.session = velmaris::compareSides(velmaris::splitLines(std::move(left)), velmaris::splitLines(std::move(right)), false);
    return c;
  }();
  return built;
}

// As the command runs it: a clock check between blocks, with a budget that is never reached here.
bool withinBudget() {
  static const auto far = std::chrono::steady_clock::now() + std::chrono::hours(1);
  return std::chrono::steady_clock::now() < far;
}

void firstMatch(benchmark::State& state, velmaris::Layout layout, const char* query, bool ignoreCase) {
  const auto& c = corpus();
  const velmaris::SearchPattern pattern(query, ignoreCase);
  for (auto _ : state) {
    auto outcome = velmaris::findMatch(*c.session, layout, pattern, {}, withinBudget);
    if (outcome.status != velmaris::SearchStatus::Found) state.SkipWithError("no match");
    benchmark::DoNotOptimize(outcome);
  }
}

void countAll(benchmark::State& state, const char* query, bool ignoreCase) {
  const auto& c = corpus();
  const velmaris::SearchPattern pattern(query, ignoreCase);
  for (auto _ : state) {
    auto outcome = velmaris::countMatches(*c.session, velmaris::Layout::Split, pattern, {}, withinBudget);
    benchmark::DoNotOptimize(outcome);
    state.counters["rows"] = static_cast<double>(outcome.count);
  }
}

void grep(benchmark::State& state, const std::string& options, const char* query) {
  const auto& c = corpus();
  // Into a pipe: with its output on /dev/null GNU grep stops at the first match whatever it was asked.
  const std::string command =
      "grep " + options + " -F '" + query + "' " + c.left.string() + " " + c.right.string() + " | cat >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) == -1) state.SkipWithError("grep did not run");
  }
}

void BM_SearchFirstNearEnd(benchmark::State& s) { firstMatch(s, velmaris::Layout::Split, kNeedle, false); }
void BM_SearchFirstNearEndIgnoreCase(benchmark::State& s) { firstMatch(s, velmaris::Layout::Split, "NEEDLE-Token", true); }
void BM_SearchFirstNearEndUnified(benchmark::State& s) { firstMatch(s, velmaris::Layout::Unified, kNeedle, false); }
void BM_SearchCountAll(benchmark::State& s) { countAll(s, kCommon, false); }
void BM_SearchCountAllIgnoreCase(benchmark::State& s) { countAll(s, "HANDLED IN 42 MS", true); }
// The peer: GNU grep stops at the first match in each file (-m1), or counts matching lines (-c).
void BM_GrepFirstNearEnd(benchmark::State& s) { grep(s, "-m1", kNeedle); }
void BM_GrepFirstNearEndIgnoreCase(benchmark::State& s) { grep(s, "-m1 -i", "NEEDLE-Token"); }
void BM_GrepCountAll(benchmark::State& s) { grep(s, "-c", kCommon); }
void BM_GrepCountAllIgnoreCase(benchmark::State& s) { grep(s, "-c -i", "HANDLED IN 42 MS"); }

}  // namespace

BENCHMARK(BM_SearchFirstNearEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepFirstNearEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstNearEndIgnoreCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepFirstNearEndIgnoreCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstNearEndUnified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCountAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepCountAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCountAllIgnoreCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepCountAllIgnoreCase)->Unit(benchmark::kMillisecond);
