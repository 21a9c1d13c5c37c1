// Finding text over a whole session, and change runs. A plain row-by-row
// oracle checks the block scan on generated sessions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "native_engine/comparison_session.h"
#include "native_engine/session_paging.h"
#include "native_engine/session_search.h"

namespace velmaris {
namespace {

// gtest's ASSERT macros need a function returning void, so this helper uses EXPECT: a null session
// is recorded as a failure and still returned to the caller.
std::shared_ptr<ComparisonSession> compare(const std::string& left, const std::string& right, bool ws = false) {
  auto session = compareSides(splitLines(left), splitLines(right), ws);
  EXPECT_TRUE(session);
  return session;
}

// Only A to Z move, by 32. The bytes of a multi-byte UTF-8 character lie outside that range, so
// "Ä" keeps its bytes.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// What a row shows, searched one line at a time.
std::vector<std::uint32_t> oracle(const ComparisonSession& s, Layout layout, const std::string& query, bool ignoreCase) {
  const auto holds = [&](std::string_view line) {
    return ignoreCase ? lower(std::string(line)).find(lower(query)) != std::string::npos
                      : line.find(query) != std::string_view::npos;
  };
  std::vector<std::uint32_t> rows;
  // Rows are visited in ascending order, the order walk has to return too.
  for (std::uint32_t r = 0; r < rowCount(s, layout); ++r) {
    bool hit = false;
    if (layout == Layout::Split) {
      const SplitRow& row = s.splitRows[r];
      // An added row has no left line and a removed row no right one, so kNoLine is tested before
      // the line is fetched. A row with the query on both sides still counts once.
      hit = (row.left != kNoLine && holds(s.left.line(row.left))) || (row.right != kNoLine && holds(s.right.line(row.right)));
    } else {
      const UnifiedRow& u = s.unifiedRows[r];
      const SplitRow& row = s.splitRows[u.split];
      // A modified split row becomes two unified rows with the same split index. The side picks
      // the one text each of them shows, so a query found only in the right text hits only the
      // second.
      hit = u.side == RowSide::Left ? holds(s.left.line(row.left)) : holds(s.right.line(row.right));
    }
    if (hit) rows.push_back(r);
  }
  return rows;
}

// Every match by repeated finds, in both directions, with a pause after each block.
std::vector<std::uint32_t> walk(const ComparisonSession& s, Layout layout, const SearchPattern& p, SearchDirection d) {
  std::vector<std::uint32_t> rows;
  // With no start the search begins at the first row, or at the last when going back. A given
  // start is itself excluded, so feeding a found index back in moves on instead of finding the
  // same row again.
  SearchRange range{std::nullopt, std::nullopt, d};
  for (;;) {
    // Returning false asks the search to stop after the block just done. Every block boundary is
    // then crossed by a fresh call, and a match lost or repeated there shows up against the
    // oracle.
    const SearchOutcome out = findMatch(s, layout, p, range, [] { return false; });
    if (out.status == SearchStatus::End) break;
    if (out.status == SearchStatus::Paused) {
      // resumeFrom is the last row already searched, so it works as an excluded start just as a
      // match does.
      range.from = out.resumeFrom;
      continue;
    }
    rows.push_back(*out.index);
    range.from = *out.index;
  }
  // Backward finds arrive in descending order.
  if (d == SearchDirection::Previous) std::reverse(rows.begin(), rows.end());
  return rows;
}

TEST(SessionSearch, MatchesTheLineByLineOracle) {
  // Long enough for several blocks; equal, added, removed and modified rows;
  // the query sometimes straddles the end of one line and the start of the next.
  std::mt19937 random(7);
  std::string left, right;
  const char* words[] = {"Alpha", "beta", "GAMMA", "needle", "NeEdLe", "日本語", "x"};
  for (int i = 0; i < 12000; ++i) {
    std::string line = std::to_string(i) + " " + words[random() % 7] + " " + words[random() % 7];
    // Roll 0 puts the line only on the right, 2 only on the left. Roll 1 changes the right copy,
    // and 3 replaces it with the two lines "nee" and "dle". Rolls 4 to 19 leave both sides equal.
    const unsigned roll = random() % 20;
    if (roll != 0) left += line + "\n";
    if (roll == 1) line += " changed";
    if (roll != 2) right += (roll == 3 ? "nee" : line) + "\n";
    if (roll == 3) right += "dle\n";
  }
  auto s = compare(left, right);
  // Guards against a session that is nearly all equal rows. Four of twenty rolls change something,
  // so 12000 lines give about 2400 changes, well over the limit.
  ASSERT_GT(s->counts.added + s->counts.removed + s->counts.modified, 1000u);
  struct Case {
    const char* query;
    bool ignoreCase;
  };
  // "changed" occurs only in right lines, "7 x" joins the end of the line number to the first
  // word, and the last query must run through all the blocks to an empty result.
  for (const Case c : {Case{"needle", false}, Case{"needle", true}, Case{"日本語 gamma", true}, Case{"changed", false},
                       Case{"7 x", false}, Case{"no such text", true}}) {
    const SearchPattern pattern(c.query, c.ignoreCase);
    for (const Layout layout : {Layout::Split, Layout::Unified}) {
      const auto expected = oracle(*s, layout, c.query, c.ignoreCase);
      const std::string why = std::string(c.query) + (c.ignoreCase ? " (case ignored) " : " ") +
                              (layout == Layout::Split ? "split" : "unified");
      EXPECT_EQ(walk(*s, layout, pattern, SearchDirection::Next), expected) << why;
      EXPECT_EQ(walk(*s, layout, pattern, SearchDirection::Previous), expected) << why;
      // With no callback there is nothing to pause the count, so a single call has to reach End.
      const SearchOutcome counted = countMatches(*s, layout, pattern, {}, {});
      EXPECT_EQ(counted.status, SearchStatus::End) << why;
      EXPECT_EQ(counted.count, expected.size()) << why;
    }
  }
}

TEST(SessionSearch, RangesAndEdges) {
  auto s = compare("a1\nb\na2\nc\na3\n", "a1\nb\na2\nc\na3\n");
  const SearchPattern a("a", false);
  struct Case {
    const char* why;
    SearchRange range;
    SearchStatus status;
    std::optional<std::uint32_t> index;
  };
  const auto next = SearchDirection::Next, previous = SearchDirection::Previous;
  // Rows 0, 2 and 4 hold an "a". Both ends of a range are excluded: from 0 up to 2 finds nothing
  // although row 2 matches. Starts outside the rows are allowed and act like the nearest edge, so
  // -5 going forward gives row 0 and 99 going back gives row 4.
  const std::vector<Case> cases = {
      {"from the top", {std::nullopt, std::nullopt, next}, SearchStatus::Found, 0},
      {"after a match", {0, std::nullopt, next}, SearchStatus::Found, 2},
      {"after the last", {4, std::nullopt, next}, SearchStatus::End, std::nullopt},
      {"from beyond the end", {99, std::nullopt, next}, SearchStatus::End, std::nullopt},
      {"from before the start", {-5, std::nullopt, next}, SearchStatus::Found, 0},
      {"bounded short of the next", {0, 2, next}, SearchStatus::End, std::nullopt},
      {"from the bottom", {std::nullopt, std::nullopt, previous}, SearchStatus::Found, 4},
      {"before a match", {4, std::nullopt, previous}, SearchStatus::Found, 2},
      {"before the first", {0, std::nullopt, previous}, SearchStatus::End, std::nullopt},
      {"from beyond the end backwards", {99, std::nullopt, previous}, SearchStatus::Found, 4},
      {"bounded backwards", {4, 2, previous}, SearchStatus::End, std::nullopt},
  };
  for (const auto& c : cases) {
    const SearchOutcome out = findMatch(*s, Layout::Split, a, c.range, {});
    EXPECT_EQ(out.status, c.status) << c.why;
    EXPECT_EQ(out.index, c.index) << c.why;
  }
  EXPECT_EQ(countMatches(*s, Layout::Split, a, {0, 4, next}, {}).count, 1u);  // only row 2 lies between
  // Lines hold no line break, so such a query finds nothing instead of a row pair.
  EXPECT_EQ(findMatch(*s, Layout::Split, SearchPattern("1\na", false), {}, {}).status, SearchStatus::End);
  auto empty = compare("", "");
  EXPECT_EQ(findMatch(*empty, Layout::Split, a, {}, {}).status, SearchStatus::End);
}

TEST(SessionSearch, CaseIsIgnoredForAsciiOnly) {
  auto s = compare("Ärger ERROR\n", "ärger error\n");
  // The two lines differ, so they make one modified split row but two unified rows. Counting in
  // the unified layout therefore tells a hit on the left from one on the right.
  EXPECT_EQ(countMatches(*s, Layout::Unified, SearchPattern("error", true), {}, {}).count, 2u);
  EXPECT_EQ(countMatches(*s, Layout::Unified, SearchPattern("error", false), {}, {}).count, 1u);
  // Letters outside ASCII are matched as written.
  EXPECT_EQ(countMatches(*s, Layout::Unified, SearchPattern("ärger", true), {}, {}).count, 1u);
}

TEST(SessionSearch, EqualRowsAreSearchedOnBothSidesOnlyWhenWhitespaceWasIgnored) {
  // Compared exactly this is a modified row; with whitespace ignored it is an equal row whose two
  // texts still differ. Only the right text contains the query, so a split search that trusted
  // "equal" and read the left side alone would miss it.
  const std::string left = "a  b\n", right = "a b\n";
  const SearchPattern single("a b", false);
  auto exact = compare(left, right);
  auto loose = compare(left, right, true);
  ASSERT_EQ(loose->counts.unchanged, 1u);
  EXPECT_TRUE(rowMatches(*exact, Layout::Split, single, 0));
  EXPECT_TRUE(rowMatches(*loose, Layout::Split, single, 0));
  // One column shows the left line of an equal row.
  EXPECT_FALSE(rowMatches(*loose, Layout::Unified, single, 0));
}

TEST(SessionSearch, PausesBetweenBlocksAndResumes) {
  std::string text;
  // The only match is the extra last line, at index 3 * kSearchBlockRows, so a forward search has
  // to pass several blocks before it finds anything.
  for (std::uint32_t i = 0; i < 3 * kSearchBlockRows; ++i) text += "line\n";
  text += "last one\n";
  auto s = compare(text, text);
  const SearchPattern p("last", true);
  int calls = 0;
  // The callback answers true after the first block and false after the second. With first block
  // size F the blocks cover rows 0 to F-1 and F to 3F-1, which makes 3F-1 the last row searched.
  const SearchOutcome paused = findMatch(*s, Layout::Split, p, {}, [&] { return ++calls < 2; });
  EXPECT_EQ(paused.status, SearchStatus::Paused);
  EXPECT_EQ(paused.resumeFrom, kSearchFirstBlockRows * 3 - 1);  // two blocks, the second twice the first
  const SearchOutcome found = findMatch(*s, Layout::Split, p, {paused.resumeFrom, std::nullopt, SearchDirection::Next}, {});
  EXPECT_EQ(found.status, SearchStatus::Found);
  EXPECT_EQ(found.index, 3 * kSearchBlockRows);
  // Going back, the first block already contains the match, so a paused count must carry the hits
  // so far. There are 3 * kSearchBlockRows + 1 rows, and resumeFrom is the lowest row that block
  // covered.
  const SearchOutcome back = countMatches(*s, Layout::Split, p, {std::nullopt, std::nullopt, SearchDirection::Previous},
                                          [] { return false; });
  EXPECT_EQ(back.status, SearchStatus::Paused);
  EXPECT_EQ(back.count, 1u);
  EXPECT_EQ(back.resumeFrom, 3 * kSearchBlockRows + 1 - kSearchFirstBlockRows);
}

TEST(ChangeRuns, CountedWithTheIndexAndFoundInBothLayouts) {
  // Rows: = ~ + = - - = ~   → runs {1,2}, {4,5}, {7}
  auto s = compare("a\nB\nc\nd\ne\nf\nG\n", "a\nb\nnew\nc\nf\ng\n");
  ASSERT_EQ(s->changeRuns.size(), 3u);
  EXPECT_EQ(comparisonSummary(*s, "session-1")["changeRunCount"], 3);
  const auto next = SearchDirection::Next, previous = SearchDirection::Previous;
  struct Case {
    Layout layout;
    std::optional<std::int64_t> from;
    SearchDirection direction;
    std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> run;  // ordinal, start, end
  };
  // A run is chosen by its start, which must lie strictly beyond the given row, and its end is one
  // past its last row. From row 1 forward the answer is thus run {4, 6}, not the run that row 1 is
  // in. Ordinals are the same in both layouts; only the row numbers differ.
  const std::vector<Case> cases = {
      {Layout::Split, std::nullopt, next, {{0, 1, 3}}},
      {Layout::Split, 1, next, {{1, 4, 6}}},
      {Layout::Split, 5, next, {{2, 7, 8}}},
      {Layout::Split, 7, next, std::nullopt},
      {Layout::Split, std::nullopt, previous, {{2, 7, 8}}},
      {Layout::Split, 4, previous, {{0, 1, 3}}},
      {Layout::Split, 1, previous, std::nullopt},
      // One column: = - + + = - - = - +  (modified rows are two rows)
      {Layout::Unified, std::nullopt, next, {{0, 1, 4}}},
      {Layout::Unified, 3, next, {{1, 5, 7}}},
      {Layout::Unified, std::nullopt, previous, {{2, 8, 10}}},
  };
  for (const auto& c : cases) {
    const auto run = findChangeRun(*s, c.layout, c.from, c.direction);
    // Once both are known to agree, a missing run is also an expected one and the loop can skip
    // it; otherwise the dereferences below would read an empty optional.
    ASSERT_EQ(run.has_value(), c.run.has_value());
    if (!run) continue;
    EXPECT_EQ(std::make_tuple(run->ordinal, run->start, run->end), *c.run);
  }
  EXPECT_TRUE(compare("x\n", "x\n")->changeRuns.empty());
}

}  // namespace
}  // namespace velmaris
