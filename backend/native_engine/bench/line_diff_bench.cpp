// Wall time of the Myers line diff alone (keys already split),
// on the shapes the engine's targets name:
//   SimilarEdits     4 M lines (~200 MB) a side, 0.1 % of lines edited
//   AllDifferent     1 M lines (~50 MB) a side, no line in common
//   RepeatedMoved    1 M lines (~50 MB) of repeated content with moved blocks:
//                    records of 20 fields, each line one of 1000 (no line or
//                    pair of lines occurs once), 40 blocks of 1000-5000 moved
//   RepeatedRunsMoved 1 M lines of long runs of 30 repeated lines, 40 moved blocks
//   SimilarEdits20M  20 M lines a side (the engine's line limit), 0.1 % edited
// Counters: lines of both sides, ops, edits (deleted plus inserted lines) and
// heuristic (1 when a heuristic was used).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "native_engine/line_diff.h"

namespace {

using velmaris::line_diff::diffLines;
using velmaris::line_diff::DiffOutcome;

// Both texts of a case and their keys (views into the texts).
struct Corpus {
  std::string oldText, newText;
  std::vector<std::string_view> oldKeys, newKeys;
};

void splitKeys(const std::string& text, std::vector<std::string_view>& keys) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      keys.emplace_back(text.data() + start, i - start);
      start = i + 1;
    }
  }
}

// A line of about 50 bytes, as in a 200 MB file of 4 M lines.
void appendLine(std::string& out, std::uint64_t id, std::mt19937_64& rng) {
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "omega", "sigma", "value", "index"};
  out += "    ";
  out += kWords[rng() % 8];
  out += '(';
  out += std::to_string(id);
  out += ", ";
  out += kWords[rng() % 8];
  out += "_";
  out += std::to_string(rng() % 100000);
  out += ");  // ";
  out += kWords[rng() % 8];
  out += "\n";
}

// Code-like text: mostly distinct lines, one in eight a common one (blank
// lines, braces) that repeats everywhere.
std::vector<std::string> codeLines(std::size_t count, std::uint64_t salt) {
  static const char* const kCommon[] = {"", "  }", "}", "    return result;", "  {", "    break;"};
  std::mt19937_64 rng(salt);
  std::vector<std::string> lines;
  lines.reserve(count);
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    line.clear();
    if (rng() % 8 == 0) {
      line = kCommon[rng() % 6];
    } else {
      appendLine(line, salt * 100000000ull + i, rng);
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

Corpus join(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  Corpus c;
  for (const auto& l : a) (c.oldText += l) += '\n';
  for (const auto& l : b) (c.newText += l) += '\n';
  c.oldKeys.reserve(a.size());
  c.newKeys.reserve(b.size());
  splitKeys(c.oldText, c.oldKeys);
  splitKeys(c.newText, c.newKeys);
  return c;
}

// `count` lines a side; one line in `every` edited: changed, deleted or
// inserted, in equal shares.
Corpus similar(std::size_t count, std::size_t every) {
  std::vector<std::string> a = codeLines(count, 1);
  std::vector<std::string> b;
  b.reserve(count + count / every);
  std::mt19937_64 rng(2);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (rng() % every != 0) {
      b.push_back(a[i]);
      continue;
    }
    switch (rng() % 3) {
      case 0: b.push_back(a[i] + " // edited"); break;
      case 1: break;
      default:
        b.push_back("    inserted(" + std::to_string(i) + ");");
        b.push_back(a[i]);
    }
  }
  return join(a, b);
}

Corpus allDifferent(std::size_t count) { return join(codeLines(count, 3), codeLines(count, 4)); }

// Repeated content: records of 20 lines, each line one of 50 templates with a
// small number, so every line occurs thousands of times; then 40 blocks of
// 1000 to 5000 lines are moved elsewhere.
// Moves 40 blocks of 1000 to 5000 lines elsewhere.
void moveBlocks(std::vector<std::string>& b, std::mt19937_64& rng) {
  for (int k = 0; k < 40; ++k) {
    const std::size_t len = 1000 + rng() % 4000;
    const std::size_t from = rng() % (b.size() - len);
    std::vector<std::string> block(b.begin() + static_cast<std::ptrdiff_t>(from),
                                   b.begin() + static_cast<std::ptrdiff_t>(from + len));
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + len));
    const std::size_t to = rng() % b.size();
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(to), block.begin(), block.end());
  }
}

// Long runs of repeated lines: 30 distinct lines, each emitted in runs of 1 to
// 400, then 40 blocks moved.
Corpus repeatedRunsMoved(std::size_t count) {
  std::mt19937_64 rng(6);
  std::vector<std::string> a;
  a.reserve(count);
  while (a.size() < count) {
    const std::string line = "2026-12-30 level=info msg=\"heartbeat " + std::to_string(rng() % 30) + "\" ok";
    for (std::size_t r = 1 + rng() % 400; r > 0 && a.size() < count; --r) a.push_back(line);
  }
  std::vector<std::string> b = a;
  moveBlocks(b, rng);
  return join(a, b);
}

Corpus repeatedMoved(std::size_t count) {
  std::mt19937_64 rng(5);
  std::vector<std::string> a;
  a.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t field = i % 20;
    a.push_back("record field " + std::to_string(field) + " = " + std::to_string((rng() % 50) * 7) +
                " ................");
  }
  std::vector<std::string> b = a;
  moveBlocks(b, rng);
  return join(a, b);
}

void runDiff(benchmark::State& state, const Corpus& corpus) {
  DiffOutcome outcome;
  for (auto _ : state) {
    outcome = diffLines(corpus.oldKeys, corpus.newKeys);
    benchmark::DoNotOptimize(outcome.ops.data());
  }
  std::size_t edits = 0;
  for (const auto& op : outcome.ops)
    if (op.kind != velmaris::line_diff::OpKind::Equal) edits += op.oldCount + op.newCount;
  const double lines = static_cast<double>(corpus.oldKeys.size() + corpus.newKeys.size());
  state.counters["lines"] = lines;
  state.counters["ops"] = static_cast<double>(outcome.ops.size());
  state.counters["edits"] = static_cast<double>(edits);
  state.counters["heuristic"] = outcome.heuristicUsed ? 1 : 0;
}

void SimilarEdits(benchmark::State& state) {
  static const Corpus corpus = similar(4'000'000, 1000);
  runDiff(state, corpus);
}
void AllDifferent(benchmark::State& state) {
  static const Corpus corpus = allDifferent(1'000'000);
  runDiff(state, corpus);
}
void RepeatedMoved(benchmark::State& state) {
  static const Corpus corpus = repeatedMoved(1'000'000);
  runDiff(state, corpus);
}
void RepeatedRunsMoved(benchmark::State& state) {
  static const Corpus corpus = repeatedRunsMoved(1'000'000);
  runDiff(state, corpus);
}
void SimilarEdits20M(benchmark::State& state) {
  static const Corpus corpus = similar(20'000'000, 1000);
  runDiff(state, corpus);
}

BENCHMARK(SimilarEdits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AllDifferent)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RepeatedMoved)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RepeatedRunsMoved)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SimilarEdits20M)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
