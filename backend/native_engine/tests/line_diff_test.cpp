// The Myers line diff: a table of small cases, compaction, and property tests
// over many small random sequences (round trip, minimality against a
// brute-force LCS, the heuristics under a lowered cost limit), cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native_engine/line_diff.h"
#include "native_engine/line_diff_internal.h"

namespace velmaris::line_diff {
namespace {

// One line per character: "abc" is the lines "a", "b", "c".
struct Lines {
  // Owns the characters that keys points into. A copied Lines would still have views into the
  // original's strings, so build one in place and leave text unchanged afterwards.
  std::vector<std::string> text;
  std::vector<std::string_view> keys;
  explicit Lines(std::string_view chars) {
    text.reserve(chars.size());
    for (char c : chars) text.emplace_back(1, c);
    // The views are taken only once text is complete. Growing the vector could move its strings,
    // and a short string usually keeps its characters inside the object itself.
    for (const auto& t : text) keys.emplace_back(t);
  }
  // Takes the vector by value, so a caller with a large one can move it in, while others pass a
  // copy and keep their own list for comparison.
  explicit Lines(std::vector<std::string> lines) : text(std::move(lines)) {
    for (const auto& t : text) keys.emplace_back(t);
  }
};

// "E2 D1 I1 R2:1": kind letter and line counts (Replace: old:new).
std::string describe(const std::vector<DiffOp>& ops) {
  std::ostringstream out;
  for (const DiffOp& op : ops) {
    // tellp() is 0 until something is written, so there is no leading space, and an empty list of
    // ops gives "".
    if (out.tellp() > 0) out << ' ';
    switch (op.kind) {
      // Only the old count is printed for an equal run; checkValid is what confirms that both
      // counts agree.
      case OpKind::Equal: out << 'E' << op.oldCount; break;
      case OpKind::Delete: out << 'D' << op.oldCount; break;
      case OpKind::Insert: out << 'I' << op.newCount; break;
      case OpKind::Replace: out << 'R' << op.oldCount << ':' << op.newCount; break;
    }
  }
  return out.str();
}

// Checks that the ops are a well-formed, maximal grouping covering both sides
// in order, and that they rebuild each side from the other. Returns the number
// of edits (deleted plus inserted lines).
std::size_t checkValid(const std::vector<DiffOp>& ops, std::span<const std::string_view> oldKeys,
                       std::span<const std::string_view> newKeys) {
  // i and j are the next uncovered line on each side, and each op must start exactly there. For
  // "axb" against "ayyb", E1 R1:2 E1 starts at (0,0), (1,1) and (2,3) and ends at (3,4), the two
  // lengths.
  std::uint32_t i = 0, j = 0;
  std::size_t edits = 0;
  std::vector<std::string_view> rebuiltNew, rebuiltOld;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const DiffOp& op = ops[k];
    // The checks are non-fatal since the function returns a value. Callers that loop over random
    // input look at HasFailure() afterwards to stop at the first bad case.
    EXPECT_EQ(op.oldStart, i) << "op " << k;
    EXPECT_EQ(op.newStart, j) << "op " << k;
    if (k > 0) {
      // A deletion next to an insertion has to be a single Replace, so two neighbouring ops that
      // are both changes mean the grouping is incomplete.
      const bool bothChanges = ops[k - 1].kind != OpKind::Equal && op.kind != OpKind::Equal;
      const bool bothEqual = ops[k - 1].kind == OpKind::Equal && op.kind == OpKind::Equal;
      EXPECT_FALSE(bothChanges) << "changes not grouped at op " << k;
      EXPECT_FALSE(bothEqual) << "equal runs not merged at op " << k;
    }
    switch (op.kind) {
      case OpKind::Equal:
        EXPECT_EQ(op.oldCount, op.newCount);
        EXPECT_GT(op.oldCount, 0u);
        for (std::uint32_t t = 0; t < op.oldCount; ++t) {
          // Equal lines are copied from the opposite side. If a run covers lines that differ, the
          // rebuilt side no longer matches the real one at the end.
          rebuiltNew.push_back(oldKeys[op.oldStart + t]);
          rebuiltOld.push_back(newKeys[op.newStart + t]);
        }
        break;
      case OpKind::Delete:
        EXPECT_GT(op.oldCount, 0u);
        EXPECT_EQ(op.newCount, 0u);
        break;
      case OpKind::Insert:
        EXPECT_EQ(op.oldCount, 0u);
        EXPECT_GT(op.newCount, 0u);
        break;
      case OpKind::Replace:
        EXPECT_GT(op.oldCount, 0u);
        EXPECT_GT(op.newCount, 0u);
        break;
    }
    if (op.kind != OpKind::Equal) {
      // A Replace counts both its sides: R3:1 is 4 edits. This is the measure that callers compare
      // with the minimum from lcsLength.
      edits += op.oldCount + op.newCount;
      for (std::uint32_t t = 0; t < op.newCount; ++t) rebuiltNew.push_back(newKeys[op.newStart + t]);
      for (std::uint32_t t = 0; t < op.oldCount; ++t) rebuiltOld.push_back(oldKeys[op.oldStart + t]);
    }
    i += op.oldCount;
    j += op.newCount;
  }
  // Catches ops that are consistent so far as they go but stop before the end of a side.
  EXPECT_EQ(i, oldKeys.size());
  EXPECT_EQ(j, newKeys.size());
  EXPECT_TRUE(std::equal(rebuiltNew.begin(), rebuiltNew.end(), newKeys.begin(), newKeys.end())) << "new not rebuilt";
  EXPECT_TRUE(std::equal(rebuiltOld.begin(), rebuiltOld.end(), oldKeys.begin(), oldKeys.end())) << "old not rebuilt";
  return edits;
}

// Length of the longest common subsequence by the usual table, keeping only two rows. Time grows
// with the product of the lengths, so it suits small inputs only. A shortest script has a.size() +
// b.size() - 2 * LCS edits: "ab" against "ba" has an LCS of 1, so 2 + 2 - 2 = 2.
std::size_t lcsLength(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  std::vector<std::size_t> row(b.size() + 1, 0), prev(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // After the swap prev holds the row for i - 1, and row holds stale values that the inner loop
    // overwrites. Column 0 is never written and stays 0 in both.
    std::swap(row, prev);
    for (std::size_t j = 1; j <= b.size(); ++j)
      row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
  }
  return row[b.size()];
}

// Each character of oldLines and newLines stands for one line, and expected is written in the
// format of describe.
struct TableCase {
  const char* reason;
  const char* oldLines;
  const char* newLines;
  const char* expected;
};

class LineDiffTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(LineDiffTable, GivesTheExpectedOps) {
  const TableCase& c = GetParam();
  const Lines oldLines(c.oldLines), newLines(c.newLines);
  const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys);
  EXPECT_FALSE(outcome.cancelled);
  // The table holds only for the exact search, so a case that set off a heuristic would fail here,
  // even with the right ops.
  EXPECT_FALSE(outcome.heuristicUsed);
  EXPECT_EQ(describe(outcome.ops), c.expected) << c.reason;
  const std::size_t edits = checkValid(outcome.ops, oldLines.keys, newLines.keys);
  // Ties the hand-written result to the brute-force minimum. For "ababc" against "abx" this is 5 +
  // 3 - 2 * 2 = 4, and R3:1 has 4 edits.
  EXPECT_EQ(edits, oldLines.keys.size() + newLines.keys.size() - 2 * lcsLength(oldLines.keys, newLines.keys));
}

// The expected outputs agree with `git diff --no-index --no-indent-heuristic`.
INSTANTIATE_TEST_SUITE_P(
    LineDiffCases, LineDiffTable,
    ::testing::Values(
        TableCase{"both sides empty: no ops", "", "", ""},
        TableCase{"old empty: one insert", "", "ab", "I2"},
        TableCase{"new empty: one delete", "ab", "", "D2"},
        TableCase{"identical: one equal run", "abc", "abc", "E3"},
        TableCase{"all different: one replace", "abc", "xyz", "R3:3"},
        TableCase{"insert at the start", "bc", "abc", "I1 E2"},
        TableCase{"insert at the end", "ab", "abc", "E2 I1"},
        TableCase{"delete at the start", "abc", "bc", "D1 E2"},
        TableCase{"delete at the end", "abc", "ab", "E2 D1"},
        TableCase{"delete in the middle", "abc", "ac", "E1 D1 E1"},
        TableCase{"right y,z against left x is a 2:1 replace", "yz", "x", "R2:1"},
        TableCase{"tie: the old line goes first (delete, keep, insert)", "ab", "ba", "D1 E1 I1"},
        TableCase{"a change between equal runs becomes one replace", "axb", "ayyb", "E1 R1:2 E1"},
        TableCase{"inserted repeat of a block settles lowest", "abc", "abcbc", "E3 I2"},
        TableCase{"deleted repeat of a block settles lowest", "abcbc", "abc", "E3 D2"},
        TableCase{"a run of equal lines: the deletion settles last", "aaaa", "aaa", "E3 D1"},
        TableCase{"sliding merges a deletion with the following replace", "ababc", "abx", "E2 R3:1"},
        TableCase{"separate changes stay separate", "axbxc", "aybyc", "E1 R1:1 E1 R1:1 E1"},
        TableCase{"many changes", "abcdefgh", "axcdyfgz", "E1 R1:1 E2 R1:1 E2 R1:1"}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return "case" + std::to_string(info.index); });

TEST(LineDiffCompaction, SlidingDownMergesTwoGroups) {
  // Old "a b a b c" with "a b" deleted before "a b" and "c" replaced by "x": the
  // first group slides down over the equal "a b" and merges with the second.
  const Lines oldLines("ababc"), newLines("abx");
  // One flag per line, 1 for changed, with an extra 0 at each end. The old side starts as delete
  // "a b", keep "a b", delete "c"; the new side keeps "a b" and inserts "x".
  std::vector<std::uint8_t> oldFlags{0, 1, 1, 0, 0, 1, 0}, newFlags{0, 0, 0, 1, 0};
  // The pointer skips the leading 0, so index 0 is the first line and the entries just before and
  // just after the lines can still be read.
  detail::ChangeSide oldSide{oldLines.keys, {}, 0, oldFlags.data() + 1};
  detail::ChangeSide newSide{newLines.keys, {}, 0, newFlags.data() + 1};
  // A poll without a flag, so the compaction below is expected to run to its end and return true.
  detail::CancelPoll poll(nullptr);
  ASSERT_TRUE(detail::compactChanges(oldSide, newSide, poll));
  ASSERT_TRUE(detail::compactChanges(newSide, oldSide, poll));
  EXPECT_EQ(describe(detail::emitOps(oldFlags.data() + 1, 5, newFlags.data() + 1, 3)), "E2 R3:1");
}

TEST(LineDiffCompaction, SlidingUpLinesUpWithTheOtherSide) {
  // Old "x a b a" against new "y a": "a b" deleted after the shared "a" could
  // also be "b a" before it; it moves up to meet the replace of x by y.
  const Lines oldLines("xaba"), newLines("ya");
  // x, b and the last a start out flagged, and the first a is kept. Moving the later group up by
  // one line flags "a b" instead and keeps the last a, so the group touches x and the whole
  // becomes "x a b" against "y".
  std::vector<std::uint8_t> oldFlags{0, 1, 0, 1, 1, 0}, newFlags{0, 1, 0, 0};
  detail::ChangeSide oldSide{oldLines.keys, {}, 0, oldFlags.data() + 1};
  detail::ChangeSide newSide{newLines.keys, {}, 0, newFlags.data() + 1};
  detail::CancelPoll poll(nullptr);
  ASSERT_TRUE(detail::compactChanges(oldSide, newSide, poll));
  ASSERT_TRUE(detail::compactChanges(newSide, oldSide, poll));
  EXPECT_EQ(describe(detail::emitOps(oldFlags.data() + 1, 4, newFlags.data() + 1, 2)), "R3:1 E1");
}

TEST(LineDiffCompaction, BrokenFlagsFailLoudly) {
  std::vector<std::uint8_t> oldFlags{0, 0, 0, 0}, newFlags{0, 0, 0};
  // With no flags set, two old lines would have to pair up with one new line. That cannot work,
  // and emitOps must throw rather than return ops that do not cover both sides.
  EXPECT_THROW(detail::emitOps(oldFlags.data() + 1, 2, newFlags.data() + 1, 1), std::logic_error);
}

TEST(LineDiffDriver, TrimsPrefixAndSuffixAndStillCompactsAcrossThem) {
  // The two inserted "a"s sit in a run of "a"s between the common prefix and
  // suffix; they end up at the lowest place of the run.
  const Lines oldLines("xaaay"), newLines("xaaaaay");
  const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys);
  EXPECT_EQ(describe(outcome.ops), "E4 I2 E1");
}

// Returns between 0 and maxLength lines, both included, so empty sides occur as well. A small
// alphabet means many repeated lines and therefore many equally good alignments; an alphabet of 1
// gives only "a".
std::string randomLines(std::mt19937& rng, std::size_t maxLength, int alphabet) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<int> symbol(0, alphabet - 1);
  std::string s(length(rng), 'a');
  for (char& c : s) c = static_cast<char>('a' + symbol(rng));
  return s;
}

TEST(LineDiffProperty, RandomSmallSequencesRoundTripAndAreMinimal) {
  // The seed is fixed so that a failing case comes back on the next run.
  std::mt19937 rng(20261230);
  int exact = 0;
  constexpr int kCases = 20000;
  for (int t = 0; t < kCases; ++t) {
    // Cycles through alphabets of 1 to 5 letters.
    const int alphabet = 1 + t % 5;
    std::string a = randomLines(rng, 14, alphabet);
    std::string b = randomLines(rng, 14, alphabet);
    // Now and then lines that occur on one side only (discarded before the search).
    if (t % 3 == 0 && !a.empty()) a[rng() % a.size()] = 'X';
    // The generated letters are lower case and X goes only to the old side, Y only to the new, so
    // these lines can never find a match.
    if (t % 4 == 0 && !b.empty()) b[rng() % b.size()] = 'Y';
    const Lines oldLines(a), newLines(b);
    const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys);
    ASSERT_FALSE(outcome.cancelled);
    const std::size_t edits = checkValid(outcome.ops, oldLines.keys, newLines.keys);
    const std::size_t minimal = a.size() + b.size() - 2 * lcsLength(oldLines.keys, newLines.keys);
    if (!outcome.heuristicUsed) {
      ++exact;
      ASSERT_EQ(edits, minimal) << "old " << a << " new " << b;
    } else {
      // A heuristic may miss the shortest script, but no valid script can be shorter than the LCS
      // allows, so fewer edits would mean that the ops or the count are wrong.
      ASSERT_GE(edits, minimal);
    }
    if (HasFailure()) FAIL() << "old " << a << " new " << b;
  }
  // Only the multimatch rule can fire on inputs this small.
  EXPECT_GT(exact, kCases * 9 / 10);
}

TEST(LineDiffProperty, ExactSearchIsMinimalWhenTheMultimatchRuleIsOff) {
  std::mt19937 rng(7);
  DiffOptions options;
  // With this rule off, inputs of up to 40 lines must not set off any heuristic, so each case has
  // to reach the minimum.
  options.discardMultimatch = false;
  for (int t = 0; t < 5000; ++t) {
    const std::string a = randomLines(rng, 40, 2 + t % 6);
    const std::string b = randomLines(rng, 40, 2 + t % 6);
    const Lines oldLines(a), newLines(b);
    const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, options);
    ASSERT_FALSE(outcome.heuristicUsed);
    ASSERT_EQ(checkValid(outcome.ops, oldLines.keys, newLines.keys),
              a.size() + b.size() - 2 * lcsLength(oldLines.keys, newLines.keys))
        << "old " << a << " new " << b;
  }
}

TEST(LineDiffProperty, LoweredCostLimitTriggersTheHeuristicsAndStaysValid) {
  std::mt19937 rng(99);
  int heuristic = 0, nonMinimal = 0;
  constexpr int kCases = 5000;
  for (int t = 0; t < kCases; ++t) {
    DiffOptions options;
    // The limits cycle with different periods, costLimit over 1 to 4, heuristicMinCost over 0 and
    // 1, and snakeLength over 1 to 3, so the loop goes through all their combinations.
    options.costLimit = 1 + t % 4;
    options.heuristicMinCost = t % 2;
    options.snakeLength = 1 + t % 3;
    const std::string a = randomLines(rng, 60, 2 + t % 8);
    const std::string b = randomLines(rng, 60, 2 + t % 8);
    const Lines oldLines(a), newLines(b);
    const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, options);
    const std::size_t edits = checkValid(outcome.ops, oldLines.keys, newLines.keys);
    const std::size_t minimal = a.size() + b.size() - 2 * lcsLength(oldLines.keys, newLines.keys);
    ASSERT_GE(edits, minimal);
    if (outcome.heuristicUsed) ++heuristic;
    if (edits > minimal) {
      ++nonMinimal;
      // The rule goes one way only: a longer script must be owned up to in heuristicUsed, but a
      // heuristic may also be used and still find a minimal script.
      ASSERT_TRUE(outcome.heuristicUsed) << "non-minimal without a heuristic: old " << a << " new " << b;
    }
    if (HasFailure()) FAIL() << "old " << a << " new " << b;
  }
  // Without these two counts the test would also pass if the lowered limits had no effect at all.
  EXPECT_GT(heuristic, kCases / 2);
  EXPECT_GT(nonMinimal, 0);  // the hook really changes the search
}

TEST(LineDiffProperty, MinimalOptionNeverUsesAHeuristic) {
  std::mt19937 rng(5);
  DiffOptions options;
  // minimal has to override the settings below, each of which invites a shortcut as early as
  // possible.
  options.minimal = true;
  options.costLimit = 1;
  options.heuristicMinCost = 0;
  options.searchWorkBudget = 1;  // not even a spent budget
  options.anchorMinLines = 1;  // the multimatch rule stays on: minimal turns it off
  for (int t = 0; t < 2000; ++t) {
    std::string a = randomLines(rng, 50, 3);
    std::string b = randomLines(rng, 50, 3);
    // Lines without a match around frequent ones: the multimatch rule's case.
    for (std::size_t k = 0; k < a.size(); k += 2) a[k] = 'X';
    // Y takes indices 1, 4, 7 and so on, and X above takes the even ones. About half of the old
    // lines and a third of the new ones therefore have no partner.
    for (std::size_t k = 1; k < b.size(); k += 3) b[k] = 'Y';
    const Lines oldLines(a), newLines(b);
    const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, options);
    ASSERT_FALSE(outcome.heuristicUsed);
    ASSERT_EQ(checkValid(outcome.ops, oldLines.keys, newLines.keys),
              a.size() + b.size() - 2 * lcsLength(oldLines.keys, newLines.keys));
  }
}

// Larger inputs with structure: numbered lines with edits, repeated blocks.
std::vector<std::string> numbered(std::size_t count, std::size_t modulo) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) lines.push_back("line " + std::to_string(modulo ? i % modulo : i));
  return lines;
}

TEST(LineDiffProperty, LargerStructuredInputsRoundTrip) {
  std::mt19937 rng(1234);
  for (int t = 0; t < 40; ++t) {
    const std::size_t modulo = t % 4 == 0 ? 0 : 3 + t;  // unique lines, or short repeating cycles
    std::vector<std::string> a = numbered(3000 + 100 * t, modulo);
    std::vector<std::string> b = a;
    for (int e = 0; e < 30; ++e) {
      // b starts with at least 3000 lines and loses at most 30 to erasing, so the remainder is
      // never taken by zero.
      const std::size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0: b[at] = "changed " + std::to_string(e); break;
        case 1: b.erase(b.begin() + at); break;
        case 2: b.insert(b.begin() + at, "new " + std::to_string(e)); break;
        default: {  // move a block
          // A block has 1 to 200 lines and is cut off at the end of the text.
          const std::size_t len = std::min<std::size_t>(1 + rng() % 200, b.size() - at);
          // Copied out first, because erasing destroys these elements and invalidates iterators
          // into them.
          std::vector<std::string> block(b.begin() + at, b.begin() + at + len);
          b.erase(b.begin() + at, b.begin() + at + len);
          // Drawn from the size after the erase. The extra 1 lets the block land behind the last
          // line.
          const std::size_t to = rng() % (b.size() + 1);
          b.insert(b.begin() + to, block.begin(), block.end());
        }
      }
    }
    const Lines oldLines(a), newLines(b);
    for (std::int32_t costLimit : {0, 8}) {
      DiffOptions options;
      options.costLimit = costLimit;
      const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, options);
      // Only validity is checked here. Comparing with lcsLength would fill a table of millions of
      // cells for each of these inputs.
      checkValid(outcome.ops, oldLines.keys, newLines.keys);
      if (HasFailure()) FAIL() << "case " << t << " cost limit " << costLimit;
    }
  }
}

TEST(LineDiffProperty, AnchorsAtALoweredLimitStayValid) {
  // Every box that reaches the (tiny) cost limit is cut along anchors of two
  // lines, all runs sampled.
  std::mt19937 rng(31);
  int anchored = 0;
  for (int t = 0; t < 5000; ++t) {
    DiffOptions options;
    options.costLimit = 1 + t % 3;
    options.anchorMinLines = 4;
    options.anchorSampleShift = t % 2;
    const std::string a = randomLines(rng, 60, 3 + t % 10);
    const std::string b = randomLines(rng, 60, 3 + t % 10);
    const Lines oldLines(a), newLines(b);
    const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, options);
    const std::size_t edits = checkValid(outcome.ops, oldLines.keys, newLines.keys);
    const std::size_t minimal = a.size() + b.size() - 2 * lcsLength(oldLines.keys, newLines.keys);
    ASSERT_GE(edits, minimal);
    // Cutting along anchors may cost extra edits, but then the outcome has to say so.
    if (edits > minimal) ASSERT_TRUE(outcome.heuristicUsed);
    // Counts outcomes with heuristicUsed set. More than 1000 of the 5000 are required, so that the
    // lowered limits are known to take effect.
    anchored += outcome.heuristicUsed ? 1 : 0;
    if (HasFailure()) FAIL() << "old " << a << " new " << b;
  }
  EXPECT_GT(anchored, 1000);
}

TEST(LineDiffProperty, TinyWorkBudgetDegradesButStaysValid) {
  std::mt19937 rng(77);
  for (int t = 0; t < 3000; ++t) {
    DiffOptions options;
    // Budgets run from 1 to 50, so the search can run out at many different points and must still
    // return ops that cover both sides.
    options.searchWorkBudget = 1 + t % 50;
    options.useAnchors = t % 2 == 0;
    const std::string a = randomLines(rng, 80, 2 + t % 6);
    const std::string b = randomLines(rng, 80, 2 + t % 6);
    const Lines oldLines(a), newLines(b);
    const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, options);
    const std::size_t edits = checkValid(outcome.ops, oldLines.keys, newLines.keys);
    const std::size_t minimal = a.size() + b.size() - 2 * lcsLength(oldLines.keys, newLines.keys);
    // Running out of budget is no excuse for a silent loss: a script longer than the minimum must
    // be marked.
    if (edits > minimal) ASSERT_TRUE(outcome.heuristicUsed);
    if (HasFailure()) FAIL() << "old " << a << " new " << b;
  }
}

// Text of a few repeated lines (every line occurs hundreds of times), with
// blocks moved much farther than the cost limit reaches.
std::vector<std::string> repetitive(std::size_t count, std::mt19937& rng) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back("field " + std::to_string(i % 5) + " = " + std::to_string(rng() % 20));
  return lines;
}

TEST(LineDiffMovedBlocks, AnchorsKeepAFarMoveSmall) {
  std::mt19937 rng(8);
  const std::vector<std::string> a = repetitive(40000, rng);
  std::vector<std::string> b = a;
  // Move 3000 lines from the start to the end: a minimal script deletes and
  // inserts them (6000 edits).
  std::rotate(b.begin() + 1000, b.begin() + 4000, b.end());
  const Lines oldLines(a), newLines(b);
  DiffOptions options;
  options.costLimit = 256;  // far below the length of the move
  const DiffOutcome anchored = diffLines(oldLines.keys, newLines.keys, options);
  const std::size_t anchoredEdits = checkValid(anchored.ops, oldLines.keys, newLines.keys);
  EXPECT_TRUE(anchored.heuristicUsed);
  // Allows a tenth more than the plain move, 6600 edits in integer arithmetic.
  EXPECT_LE(anchoredEdits, 6000u * 11 / 10);
  // Nothing else in the options changes, so the difference between the two results comes from the
  // anchors alone.
  options.useAnchors = false;
  const DiffOutcome furthest = diffLines(oldLines.keys, newLines.keys, options);
  const std::size_t furthestEdits = checkValid(furthest.ops, oldLines.keys, newLines.keys);
  EXPECT_GT(furthestEdits, anchoredEdits);  // what the anchors are for
}

// The threaded interning must number lines exactly as the single-threaded
// one: the ids decide the alignment, and so the results.
TEST(LineIntern, ThreadsGiveTheSameIdsAsOneThread) {
  std::mt19937_64 random(12);
  // Captures the generator by reference, so each call continues the sequence and gives new lines.
  // Braced initializers are evaluated left to right, which keeps the cases below the same on each
  // run.
  const auto randomLines = [&](std::size_t count, std::uint64_t alphabet) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) lines.push_back("line " + std::to_string(random() % alphabet));
    return lines;
  };
  struct Case {
    const char* why;
    std::vector<std::string> first, second;
  };
  std::vector<std::string> shared = randomLines(3000, 100000);
  std::vector<std::string> edited = shared;
  // Changes 82 of the 3000 lines, at 0, 37, 74 and so on, so long stretches stay equal at the same
  // position on both sides.
  for (std::size_t i = 0; i < edited.size(); i += 37) edited[i] = "edited " + std::to_string(i);
  const std::vector<Case> cases = {
      {"similar sides (the guess path)", shared, edited},
      {"few distinct lines", randomLines(2000, 5), randomLines(2500, 5)},
      {"all distinct", randomLines(3000, 1ULL << 62), randomLines(3000, 1ULL << 62)},
      {"one side empty", randomLines(500, 50), {}},
      {"both empty", {}, {}},
      {"empty lines only", std::vector<std::string>(700, ""), std::vector<std::string>(300, "")},
  };
  for (const auto& c : cases) {
    const Lines first(c.first), second(c.second);
    const std::size_t total = c.first.size() + c.second.size();
    // Sized for the lines of both sides together and reused by the runs below without clearing, so
    // the result must not depend on what an earlier run left in it.
    std::vector<std::uint32_t> scratch(detail::internScratchWords(total));
    detail::CancelPoll poll(nullptr);
    detail::InternedLines one;
    ASSERT_TRUE(detail::internLinesOn(1, first.keys, second.keys, one, scratch, poll)) << c.why;
    // Up to 8 threads also run on the case without any lines, where there is nothing to share out.
    for (std::size_t threads : {2, 3, 8}) {
      detail::InternedLines many;
      ASSERT_TRUE(detail::internLinesOn(threads, first.keys, second.keys, many, scratch, poll)) << c.why;
      EXPECT_EQ(many.distinct, one.distinct) << c.why << " on " << threads;
      // The numbers themselves must agree, not just which lines are equal: a renumbering that
      // still kept equal lines together would fail here.
      EXPECT_TRUE(std::equal(one.ids.data(), one.ids.data() + total, many.ids.data())) << c.why << " on " << threads;
    }
  }
}

TEST(LineDiffKeys, LinesReadInPlaceMatchTheirViews) {
  // Every terminator, a missing last one, and an offset past a mark.
  const std::string text = "\xEF\xBB\xBF" "a\nb\r\n\r\rc\r\n\nlast";
  // One start per line plus the end of the text: 8 entries for 7 lines. Line i lies between
  // starts[i] and starts[i + 1], less its terminator, so bytes 5 to 7, "b\r\n", read as "b". The
  // first start is 3, just past the mark.
  const std::vector<std::uint32_t> starts = {3, 5, 8, 9, 10, 13, 14, 18};
  const std::vector<std::string_view> views = {"a", "b", "", "", "c", "", "last"};
  const KeySequence inPlace = KeySequence::lines(text.data(), std::span<const std::uint32_t>(starts));
  ASSERT_EQ(inPlace.size(), views.size());
  for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(inPlace[i], views[i]) << i;
  // The same offsets in 64 bits, for the other element type that lines accepts. It is a named
  // variable because a span does not own its elements, so they have to outlive part.
  const std::vector<std::uint64_t> wide(starts.begin(), starts.end());
  const KeySequence part = KeySequence::lines(text.data(), std::span<const std::uint64_t>(wide)).subspan(4, 3);
  EXPECT_EQ(part[0], "c");
  EXPECT_EQ(part[2], "last");
  // Diffs the in-place form against plain views. A single equal run shows that both forms of a
  // line count as the same key.
  EXPECT_EQ(describe(diffLines(inPlace, KeySequence(views)).ops), "E7");
}

TEST(LineDiffCancel, PresetFlagGivesCancelledAndNoOps) {
  const Lines oldLines("abc"), newLines("abd");
  // The flag is set before the call, so the diff must give up without returning a partial script.
  std::atomic<bool> cancel{true};
  const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, &cancel);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.ops.empty());
}

TEST(LineDiffCancel, FlagSetDuringALongSearchStopsItPromptly) {
  // Two long sequences over a small alphabet force the exact search into a
  // lot of work; the flag is raised shortly after it starts.
  std::mt19937 rng(42);
  std::vector<std::string> a(200000), b(200000);
  for (auto& s : a) s = std::string(1, static_cast<char>('a' + rng() % 4));
  for (auto& s : b) s = std::string(1, static_cast<char>('a' + rng() % 4));
  const Lines oldLines(std::move(a)), newLines(std::move(b));
  DiffOptions options;
  options.minimal = true;  // would take very long
  std::atomic<bool> cancel{false};
  // The thread refers to the local cancel and has to be joined before that goes out of scope. No
  // fatal check stands between here and the join, since an early return would destroy a running
  // thread and end the process.
  std::thread raiser([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, options, &cancel);
  // Taken before the join, so waiting for the other thread is not counted. The limit of two
  // seconds below does include the 50 milliseconds before the flag is raised.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  raiser.join();
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.ops.empty());
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST(LineDiffCancel, FlagSetWhileInterningStopsPromptly) {
  // Two million distinct lines: interning alone takes far longer than the
  // millisecond after which the flag is raised.
  std::vector<std::string> a, b;
  // The prefixes differ, so no line occurs twice, neither within a side nor across the two.
  for (int i = 0; i < 1000000; ++i) {
    a.push_back("old line " + std::to_string(i));
    b.push_back("new line " + std::to_string(i));
  }
  const Lines oldLines(std::move(a)), newLines(std::move(b));
  std::atomic<bool> cancel{false};
  // A plain variable written by the other thread. It may be read only after the join, which makes
  // the write visible here.
  std::chrono::steady_clock::time_point raisedAt;
  std::thread raiser([&cancel, &raisedAt] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stamped before the store, so a diff that saw the flag cannot have ended before this time.
    raisedAt = std::chrono::steady_clock::now();
    cancel.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, &cancel);
  const auto end = std::chrono::steady_clock::now();
  raiser.join();
  // If the diff finished before the flag was raised, there was nothing to react to and the run
  // proves nothing. If the flag came in time and was missed, the checks below fail.
  if (!outcome.cancelled && raisedAt > end) GTEST_SKIP() << "the raising thread ran only after the diff";
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.ops.empty());
  EXPECT_LT(end - start, std::chrono::seconds(1));
}

TEST(LineDiffCancel, NullFlagIsAllowed) {
  const Lines oldLines("ab"), newLines("b");
  // A null pointer stands for a diff that cannot be cancelled, so it has to run through and give
  // the full result.
  const DiffOutcome outcome = diffLines(oldLines.keys, newLines.keys, nullptr);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_EQ(describe(outcome.ops), "D1 E1");
}

}  // namespace
}  // namespace velmaris::line_diff
