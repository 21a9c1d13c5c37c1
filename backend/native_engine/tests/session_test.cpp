// Rows from alignment operations, the index, buckets, pages and change search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native_engine/comparison_session.h"
#include "native_engine/session_paging.h"
#include "native_engine/text_decoding.h"

namespace velmaris {
namespace {

using line_diff::DiffOp;
using line_diff::OpKind;

std::shared_ptr<ComparisonSession> compare(const std::string& left, const std::string& right, bool ws = false) {
  auto session = compareSides(splitLines(left), splitLines(right), ws);
  EXPECT_TRUE(session);
  return session;
}

std::string kinds(const ComparisonSession& s) {
  std::string out;
  // The kind's numeric value indexes the string, so this relies on the order Equal, Added,
  // Removed, Modified. Reordering the enum would change the letters without a compile error.
  for (const auto& row : s.splitRows) out += "=+-~"[static_cast<int>(row.kind)];
  return out;
}

TEST(SplitRows, FromEachOperationKind) {
  // Old is the right file, new the left.
  const std::vector<DiffOp> ops = {
      {OpKind::Equal, 0, 2, 0, 2},
      {OpKind::Delete, 2, 1, 2, 0},
      {OpKind::Insert, 3, 0, 2, 1},
      {OpKind::Replace, 3, 3, 3, 1},
      {OpKind::Replace, 6, 1, 4, 2},
  };
  std::vector<SplitRow> rows;
  ASSERT_TRUE(buildSplitRows(ops, rows));
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, RowKind>> expected = {
      {0, 0, RowKind::Equal},        {1, 1, RowKind::Equal},       {kNoLine, 2, RowKind::Added},
      {2, kNoLine, RowKind::Removed}, {3, 3, RowKind::Modified},    {kNoLine, 4, RowKind::Added},
      {kNoLine, 5, RowKind::Added},  {4, 6, RowKind::Modified},    {5, kNoLine, RowKind::Removed},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].left, std::get<0>(expected[i])) << i;
    EXPECT_EQ(rows[i].right, std::get<1>(expected[i])) << i;
    EXPECT_EQ(rows[i].kind, std::get<2>(expected[i])) << i;
  }
  std::size_t calls = 0;
  // The callback returns true to go on. It agrees once and refuses the second time; the build must
  // then report false and not call it again, which the count of 2 confirms.
  EXPECT_FALSE(buildSplitRows(ops, rows, [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, ops.size());
    return ++calls < 2 && done < 2;
  }));
  EXPECT_EQ(calls, 2u);
}

TEST(RowIndex, UnifiedRowsChangeListsAndCounts) {
  const std::vector<SplitRow> rows = {
      {0, 0, RowKind::Equal}, {1, 1, RowKind::Modified}, {kNoLine, 2, RowKind::Added}, {2, kNoLine, RowKind::Removed},
      {3, 3, RowKind::Equal}};
  const RowIndex index = indexRows(rows);
  // Only the modified row takes two unified rows, so five split rows become six.
  ASSERT_EQ(index.unifiedRows.size(), rows.size() + 1);
  const std::vector<std::tuple<std::uint32_t, RowKind, RowSide>> unified = {
      {0, RowKind::Equal, RowSide::Left},   {1, RowKind::Removed, RowSide::Left}, {1, RowKind::Added, RowSide::Right},
      {2, RowKind::Added, RowSide::Right},  {3, RowKind::Removed, RowSide::Left}, {4, RowKind::Equal, RowSide::Left}};
  for (std::size_t i = 0; i < unified.size(); ++i) {
    EXPECT_EQ(index.unifiedRows[i].split, std::get<0>(unified[i])) << i;
    EXPECT_EQ(index.unifiedRows[i].displayKind, std::get<1>(unified[i])) << i;
    EXPECT_EQ(index.unifiedRows[i].side, std::get<2>(unified[i])) << i;
  }
  EXPECT_EQ(index.splitChanges, (std::vector<std::uint32_t>{1, 2, 3}));
  // A modified row is listed once, by its first unified row: rows 1 and 2 belong to the same
  // change, so 2 is absent. Both lists therefore have the same length and one step moves by one
  // change.
  EXPECT_EQ(index.unifiedChanges, (std::vector<std::uint32_t>{1, 3, 4}));
  EXPECT_EQ(index.counts.added, 1u);
  EXPECT_EQ(index.counts.removed, 1u);
  // A modified row counts on its own and adds nothing to added or removed, so the four kinds sum
  // to the total.
  EXPECT_EQ(index.counts.modified, 1u);
  EXPECT_EQ(index.counts.unchanged, 2u);
  EXPECT_EQ(index.counts.total, 5u);
}

TEST(CompareSides, Orientation) {
  // Left "x", right "y","z": x/y paired, z added on the right.
  auto s = compare("x\n", "y\nz\n");
  EXPECT_EQ(kinds(*s), "~+");
  EXPECT_EQ(s->splitRows[0].left, 0u);
  EXPECT_EQ(s->splitRows[0].right, 0u);
  EXPECT_EQ(s->splitRows[1].right, 1u);
  // A line only in the left file is "removed".
  EXPECT_EQ(kinds(*compare("a\nb\nc\n", "a\nc\n")), "=-=");
  EXPECT_EQ(kinds(*compare("a\nc\n", "a\nb\nc\n")), "=+=");
}

TEST(CompareSides, IgnoringWhitespaceAndEmptyFiles) {
  EXPECT_EQ(kinds(*compare("a  b \n", "a b\n", true)), "=");
  // Ignoring whitespace shrinks a run to one space but does not remove it, so "ab" and "a b" stay
  // different.
  EXPECT_EQ(kinds(*compare("ab\n", "a b\n", true)), "~");
  EXPECT_EQ(kinds(*compare("a  b \n", "a b\n", false)), "~");
  auto empty = compare("", "");
  EXPECT_TRUE(empty->splitRows.empty());
  EXPECT_EQ(empty->left.lineEnding(), LineEnding::None);
  EXPECT_EQ(empty->right.lineEnding(), LineEnding::None);
}

TEST(CompareSides, Utf16WithMarkEqualsUtf8) {
  std::string utf16 = "\xFF\xFE";
  // The mark FF FE means low byte first, so a carriage return, 0x000D, is written as 0D 00.
  for (char16_t u : std::u16string(u"一行目\r\n二行目\r\n"))
    utf16 += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  // Lines are compared after decoding, so the encoding of a file cannot by itself make a row
  // differ.
  auto s = compareSides(splitLines(decodeText(std::move(utf16))), splitLines("一行目\r\n二行目\r\n"), false);
  EXPECT_EQ(kinds(*s), "==");
}

TEST(ChangeBuckets, Cases) {
  struct Case {
    const char* why;
    std::vector<std::uint32_t> changes;
    std::size_t total;
    std::vector<std::uint32_t> buckets;
  };
  // There is one bucket per row up to 256 buckets, and each holds the number of changes that fall
  // in it. Three rows give three buckets, and no rows give an empty list.
  const std::vector<Case> cases = {
      {"no rows", {}, 0, {}},
      {"fewer rows than buckets", {0, 2}, 3, {1, 0, 1}},
      {"many rows share a bucket", {0, 1, 511, 1023}, 1024, [] {
         // 1024 rows over 256 buckets is four rows each. Rows 0 and 1 share bucket 0, row 511
         // falls in 511 / 4 = 127, and row 1023 in 255.
         std::vector<std::uint32_t> b(256, 0);
         b[0] = 2;
         b[127] = 1;
         b[255] = 1;
         return b;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(changeBuckets(c.changes, c.total), c.buckets) << c.why;
}

TEST(Summary, KeysAndFlags) {
  // The sides differ only in their line breaks and the missing final one. Neither is part of a
  // line's text, so both rows are unchanged and the difference appears only in the Eol keys and
  // flags.
  auto s = compare("a\r\nb", "a\nb\n");
  const Json summary = comparisonSummary(*s, "session-1");
  std::vector<std::string> keys;
  for (auto it = summary.begin(); it != summary.end(); ++it) keys.push_back(it.key());
  // The order is checked as well as the names. It is not alphabetical, so Json has to keep keys in
  // the order they were added.
  EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "stats", "leftEol", "rightEol", "leftNoNewlineAtEof",
                                            "rightNoNewlineAtEof", "splitRowCount", "unifiedRowCount", "changeCount",
                                            "splitChangeBuckets", "unifiedChangeBuckets", "changeRunCount"}));
  EXPECT_EQ(summary["stats"].dump(), R"({"added":0,"removed":0,"modified":0,"unchanged":2,"total":2})");
  EXPECT_EQ(summary["leftEol"], "crlf");
  EXPECT_EQ(summary["rightEol"], "lf");
  EXPECT_EQ(summary["leftNoNewlineAtEof"], true);
  EXPECT_EQ(summary["rightNoNewlineAtEof"], false);
}

TEST(DiffPage, RowObjectsInBothLayouts) {
  auto s = compare("same\nold\nend", "same\nnew\nend\n");
  const Json split = diffPage(*s, Layout::Split, 0, std::nullopt);
  EXPECT_EQ(split["rows"][1].dump(),
            R"({"index":1,"type":"modified","displayType":"modified","side":null,"leftLineNo":2,"rightLineNo":2,)"
            R"("leftContent":"old","rightContent":"new","leftTruncated":false,"rightTruncated":false,)"
            R"("leftNoNewlineAtEof":false,"rightNoNewlineAtEof":false})");
  // Only the left file lacks the final newline, so only its last row says so.
  EXPECT_EQ(split["rows"][2]["leftNoNewlineAtEof"], true);
  EXPECT_EQ(split["rows"][2]["rightNoNewlineAtEof"], false);
  EXPECT_EQ(split["rows"][0]["leftNoNewlineAtEof"], false);

  // The unified rows are same, old, new and end. Starting at 1 with a limit of 2 gives the two
  // halves of the modified row; end is exclusive, and 3 of 4 leaves more to fetch.
  const Json unified = diffPage(*s, Layout::Unified, 1, 2);
  EXPECT_EQ(unified["start"], 1);
  EXPECT_EQ(unified["end"], 3);
  EXPECT_EQ(unified["total"], 4);
  EXPECT_EQ(unified["hasMore"], true);
  // Each half of a modified row carries both line numbers and both texts, and its type stays
  // "modified". Only displayType and side say which half it is, while index counts unified rows.
  EXPECT_EQ(unified["rows"][0].dump(),
            R"({"index":1,"type":"modified","displayType":"removed","side":"left","leftLineNo":2,"rightLineNo":2,)"
            R"("leftContent":"old","rightContent":"new","leftTruncated":false,"rightTruncated":false,)"
            R"("leftNoNewlineAtEof":false,"rightNoNewlineAtEof":false})");
  EXPECT_EQ(unified["rows"][1]["displayType"], "added");
  EXPECT_EQ(unified["rows"][1]["side"], "right");
}

TEST(DiffPage, Bounds) {
  std::string text;
  for (int i = 0; i < 2500; ++i) text += std::to_string(i) + "\n";
  auto s = compare(text, text);
  struct Case {
    const char* why;
    std::uint64_t start;
    std::optional<std::uint32_t> limit;
    std::uint64_t expectStart, expectEnd;
    bool hasMore;
  };
  // The limit is kept within 1 to 2000 and the start within the 2500 rows, so a start past the end
  // gives an empty page and not an error. In the last case start plus limit would wrap around in
  // 64 bits if the start were not clamped before adding.
  const std::vector<Case> cases = {
      {"default limit", 0, std::nullopt, 0, 400, true},
      {"limit 0 is 1", 10, 0, 10, 11, true},
      {"limit 5000 is 2000", 0, 5000, 0, 2000, true},
      {"last page", 2000, 2000, 2000, 2500, false},
      {"start beyond the end", 9999, 10, 2500, 2500, false},
      {"huge start", UINT64_MAX, UINT32_MAX, 2500, 2500, false},
  };
  for (const auto& c : cases) {
    const Json page = diffPage(*s, Layout::Split, c.start, c.limit);
    EXPECT_EQ(page["start"], c.expectStart) << c.why;
    EXPECT_EQ(page["end"], c.expectEnd) << c.why;
    EXPECT_EQ(page["rows"].size(), c.expectEnd - c.expectStart) << c.why;
    EXPECT_EQ(page["total"], 2500) << c.why;
    EXPECT_EQ(page["hasMore"], c.hasMore) << c.why;
  }
}

TEST(DiffPage, ByteBudgetAndCellCut) {
  // Each line is 3 MiB but its cell is cut to 256 KiB: two cells of a
  // modified row stay far below 4 MiB, so the byte budget needs more rows.
  const std::string big(3 * 1024 * 1024, 'x');
  std::string left, right;
  for (int i = 0; i < 20; ++i) {
    // The number and letter come after the 3 MiB of x, beyond the cell cut. The shown cells look
    // alike, yet the rows are modified because whole lines are compared.
    left += big + std::to_string(i) + "L\n";
    right += big + std::to_string(i) + "R\n";
  }
  auto s = compare(left, right);
  const Json page = diffPage(*s, Layout::Split, 0, 2000);
  // A row carries two 262,144-byte cells: 7 rows fit in 4 MiB, the 8th would not.
  EXPECT_EQ(page["rows"].size(), 7u);
  EXPECT_EQ(page["hasMore"], true);
  EXPECT_EQ(page["rows"][0]["leftContent"].get<std::string>().size(), kMaxCellBytes);
  EXPECT_EQ(page["rows"][0]["leftTruncated"], true);
  EXPECT_EQ(page["rows"][0]["rightTruncated"], true);
  const Json last = diffPage(*s, Layout::Split, 19, 2000);
  EXPECT_EQ(last["rows"].size(), 1u);
  EXPECT_EQ(last["hasMore"], false);
}

TEST(DiffPage, FirstRowIsKeptWhateverItsSize) {
  // Rows of about 3 MiB each (escaped control bytes grow sixfold in JSON).
  const std::string cell(kMaxCellBytes - 10, '\x01');
  std::string left, right;
  for (int i = 0; i < 3; ++i) {
    left += cell + "\n";
    right += cell + std::to_string(i) + "\n";
  }
  auto s = compare(left, right);
  const Json page = diffPage(*s, Layout::Split, 0, 10);
  // Two rows would need about 6 MiB. Unescaped, all three would fit, so a page of one row shows
  // that the budget is counted on the escaped size.
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_GT(page["rows"][0].dump().size(), 3u * 1024 * 1024 - 1024 * 64);
  EXPECT_EQ(page["hasMore"], true);
}

TEST(CellCut, AtUtf8Boundary) {
  EXPECT_EQ(cutAtCharBoundary("abc", 3), "abc");
  // The character takes three bytes. A limit of 4 would keep two of them, so the cut falls back to
  // 2; a limit of 5 ends exactly behind it and keeps it whole.
  EXPECT_EQ(cutAtCharBoundary("ab\xE3\x81\x82", 4), "ab");
  EXPECT_EQ(cutAtCharBoundary("ab\xE3\x81\x82", 5), "ab\xE3\x81\x82");
  EXPECT_EQ(cutAtCharBoundary("ab\xE3\x81\x82z", 5), "ab\xE3\x81\x82");
  std::string line(kMaxCellBytes - 1, 'a');
  line += "\xE3\x81\x82";  // straddles the limit
  // One byte is left below the limit and the character needs three, so it is dropped entirely and
  // the result ends one byte short.
  EXPECT_EQ(cutAtCharBoundary(line, kMaxCellBytes).size(), kMaxCellBytes - 1);
}

TEST(FindChange, BinarySearchWithoutWrap) {
  // Must be sorted ascending, as the binary search depends on it.
  const std::vector<std::uint32_t> changes = {3, 7, 20};
  struct Case {
    std::optional<std::int64_t> from;
    SearchDirection direction;
    std::optional<std::uint32_t> expect;
  };
  const auto next = SearchDirection::Next, previous = SearchDirection::Previous;
  // The given row is excluded, so 3 going forward gives 7, and a missing one starts from the outer
  // end. The extreme values need a comparison in 64 bits: -1 narrowed to an unsigned 32-bit number
  // would become the largest row and find nothing ahead instead of 3.
  const std::vector<Case> cases = {
      {std::nullopt, next, 3}, {std::nullopt, previous, 20}, {0, next, 3},   {3, next, 7},
      {5, next, 7},            {20, next, std::nullopt},     {99, next, std::nullopt},
      {3, previous, std::nullopt}, {4, previous, 3},         {20, previous, 7}, {99, previous, 20},
      {-1, next, 3},           {-1, previous, std::nullopt}, {INT64_MAX, previous, 20},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findChange(changes, c.from, c.direction), c.expect)
        << (c.from ? std::to_string(*c.from) : "null") << (c.direction == next ? " next" : " previous");
  EXPECT_EQ(findChange({}, std::nullopt, next), std::nullopt);
}

}  // namespace
}  // namespace velmaris
