// Pairing two listings, the status of each pair, the view's order and its
// filters, as plain data.
#include <gtest/gtest.h>

#include "native_engine/folder_pairing.h"

namespace velmaris {
namespace {

// The verdicts take the place of reading files, so a case can state any outcome, an unreadable
// file included, without touching the disk. Both listings are given in name order, which pairing
// relies on.
struct PairCase {
  const char* why;
  std::vector<ListedFile> left, right;
  std::vector<ContentVerdict> verdicts;  // one per pair that needs its content checked, in pair order
  std::vector<std::pair<std::string, FolderEntryStatus>> expected;  // in the view's order
};

// Takes a case through the steps in turn: pair the listings, settle each pair, drop those that
// give no entry, and sort the rest for the view.
std::vector<FolderEntry> run(const PairCase& c) {
  const auto pairs = pairSortedListings(c.left, c.right);
  std::vector<FolderEntry> entries;
  std::size_t verdict = 0;
  for (const auto& pair : pairs) {
    std::optional<ContentVerdict> v;
    // The position moves on only for pairs that need a check. A case with too few verdicts throws
    // in at(), and one with too many fails the count after the loop.
    if (needsContentCheck(pair, c.left, c.right)) v = c.verdicts.at(verdict++);
    if (auto entry = entryOfPair(pair, c.left, c.right, v)) entries.push_back(*entry);
  }
  EXPECT_EQ(verdict, c.verdicts.size()) << c.why << ": every verdict is used";
  orderEntries(entries);
  return entries;
}

using S = FolderEntryStatus;

TEST(FolderPairing, PairsStatusAndOrder) {
  // In the long case, "d" and "same1" have equal sizes on both sides and take the two verdicts in
  // that order, Unequal and then Equal. "e" and "z" differ in size and use none, and "b" and "a"
  // have no partner.
  const std::vector<PairCase> cases = {
      {"same name, same size, equal bytes", {{"a.txt", 3}}, {{"a.txt", 3}}, {ContentVerdict::Equal}, {{"a.txt", S::Same}}},
      {"sizes differ: different without reading", {{"a.txt", 3}}, {{"a.txt", 4}}, {}, {{"a.txt", S::Different}}},
      {"equal size, bytes differ", {{"a.txt", 3}}, {{"a.txt", 3}}, {ContentVerdict::Unequal}, {{"a.txt", S::Different}}},
      {"matching is case-sensitive", {{"Readme.md", 1}}, {{"readme.md", 1}}, {}, {{"Readme.md", S::LeftOnly}, {"readme.md", S::RightOnly}}},
      {"a renamed file is removed on one side and added on the other",
       {{"old/x.c", 5}},
       {{"new/x.c", 5}},
       {},
       {{"old/x.c", S::LeftOnly}, {"new/x.c", S::RightOnly}}},
      {"an unreadable left file leaves the right one alone", {{"a", 2}}, {{"a", 2}}, {ContentVerdict::LeftUnreadable}, {{"a", S::RightOnly}}},
      {"an unreadable right file leaves the left one alone", {{"a", 2}}, {{"a", 2}}, {ContentVerdict::RightUnreadable}, {{"a", S::LeftOnly}}},
      {"differences, then left-only, right-only and identical, each by name",
       {{"b", 1}, {"d", 1}, {"e", 1}, {"same1", 1}, {"z", 1}},
       {{"a", 1}, {"d", 1}, {"e", 2}, {"same1", 1}, {"z", 2}},
       {ContentVerdict::Unequal, ContentVerdict::Equal},
       {{"d", S::Different}, {"e", S::Different}, {"z", S::Different}, {"b", S::LeftOnly}, {"a", S::RightOnly}, {"same1", S::Same}}},
      {"both empty", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto entries = run(c);
    std::vector<std::pair<std::string, FolderEntryStatus>> got;
    for (const auto& e : entries) got.emplace_back(e.name, e.status);
    EXPECT_EQ(got, c.expected) << c.why;
  }
}

// No verdict is needed here: "a" is settled by its sizes, 7 and 9, and "only-left" has a single
// side.
TEST(FolderPairing, EntriesCarryTheSizesOfTheSidesTheyHave) {
  const std::vector<ListedFile> left{{"a", 7}, {"only-left", 1}}, right{{"a", 9}};
  const auto pairs = pairSortedListings(left, right);
  ASSERT_EQ(pairs.size(), 2u);
  const auto a = entryOfPair(pairs[0], left, right, std::nullopt);
  EXPECT_EQ(a->leftSize, 7u);
  EXPECT_EQ(a->rightSize, 9u);
  const auto lone = entryOfPair(pairs[1], left, right, std::nullopt);
  EXPECT_EQ(lone->leftSize, 1u);
  // The missing side is an empty optional, not a size of 0.
  EXPECT_FALSE(lone->rightSize);
  // Neither side readable: no entry at all.
  EXPECT_FALSE(entryOfPair(pairs[1], left, right, std::nullopt, false, true));
}

// Selecting returns positions in the full list rather than copies, so a filtered view still refers
// to the original entries.
TEST(FolderPairing, FiltersAndSearch) {
  std::vector<FolderEntry> entries = {
      {"src/Main.c", S::Different, 1, 2},
      {"docs/a.md", S::LeftOnly, 1, std::nullopt},
      {"src/new.c", S::RightOnly, std::nullopt, 1},
      {"src/util.c", S::Same, 1, 1},
  };
  struct Case {
    const char* why;
    FolderFilter filter;
    const char* query;
    std::vector<std::uint32_t> expected;
  };
  // Filter and query must both hold. "src/" matches entries 0, 2 and 3, of which only 3 is
  // identical; the one left-only entry is docs/a.md, so "src" with that filter finds nothing.
  const std::vector<Case> cases = {
      {"everything", FolderFilter::All, "", {0, 1, 2, 3}},
      {"one status", FolderFilter::Different, "", {0}},
      {"changed keeps all but identical", FolderFilter::Changed, "", {0, 1, 2}},
      {"query folds ASCII case and is trimmed", FolderFilter::All, "  MAIN ", {0}},
      {"query and filter together", FolderFilter::Same, "src/", {3}},
      {"nothing matches", FolderFilter::LeftOnly, "src", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(selectEntries(entries, c.filter, c.query), c.expected) << c.why;
  // An unknown name gives no filter at all instead of falling back to showing everything.
  EXPECT_FALSE(folderFilterNamed("modified"));
  const FolderCounts counts = countEntries(entries);
  // Each status occurs once in the list, so an entry counted under the wrong status would leave
  // one count at 0 and another at 2.
  EXPECT_EQ(std::vector<std::uint64_t>({counts.different, counts.leftOnly, counts.rightOnly, counts.same}),
            std::vector<std::uint64_t>({1, 1, 1, 1}));
}

}  // namespace
}  // namespace velmaris
