/*
 * Merges two path-sorted listings in one pass into pairs that refer back to them by index, then
 * turns each pair into a status entry. Pairs hold views and indices rather than copies, so both
 * listings must stay alive and unchanged until entryOfPair has run on them. Between the two steps,
 * needsContentCheck tells which pairs need a ContentVerdict from the caller. The finished entries
 * own their names, and ordering, filtering and counting work on them alone.
 */
#include "folder_pairing.h"

#include <algorithm>

namespace velmaris {

std::string_view folderStatusName(FolderEntryStatus status) {
  switch (status) {
    case FolderEntryStatus::Different: return "different";
    case FolderEntryStatus::LeftOnly: return "left-only";
    case FolderEntryStatus::RightOnly: return "right-only";
    case FolderEntryStatus::Same: return "same";
  }
  return "same";
}

std::vector<FolderPair> pairSortedListings(const std::vector<ListedFile>& left, const std::vector<ListedFile>& right) {
  std::vector<FolderPair> pairs;
  // The larger listing is only a lower bound: with no common path the result holds left.size() +
  // right.size() pairs and the vector grows.
  pairs.reserve(std::max(left.size(), right.size()));
  std::size_t i = 0, j = 0;
  while (i < left.size() || j < right.size()) {
    // An exhausted side counts as greater, so the other one drains; the loop condition rules out
    // both being exhausted. Left {a, c} and right {b, c} give a (left 0), b (right 0), then c
    // (left 1, right 1). Unsorted input would make equal paths miss each other.
    const int order = i == left.size()    ? 1
                      : j == right.size() ? -1
                                          : left[i].path.compare(right[j].path);
    if (order < 0) {
      pairs.push_back({left[i].path, static_cast<std::uint32_t>(i), std::nullopt});
      ++i;
    } else if (order > 0) {
      pairs.push_back({right[j].path, std::nullopt, static_cast<std::uint32_t>(j)});
      ++j;
    } else {
      pairs.push_back({left[i].path, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
      ++i;
      ++j;
    }
  }
  return pairs;
}

bool needsContentCheck(const FolderPair& pair, const std::vector<ListedFile>& left, const std::vector<ListedFile>& right) {
  // The presence tests come first because the indices are dereferenced only when both are set.
  return pair.left && pair.right && left[*pair.left].size == right[*pair.right].size;
}

std::optional<FolderEntry> entryOfPair(const FolderPair& pair, const std::vector<ListedFile>& left,
                                       const std::vector<ListedFile>& right, std::optional<ContentVerdict> verdict,
                                       bool leftReadable, bool rightReadable) {
  // An unreadable verdict overrides the caller's flag, so a file that failed during the content
  // check is treated like one that could not be opened beforehand.
  if (verdict == ContentVerdict::LeftUnreadable) leftReadable = false;
  if (verdict == ContentVerdict::RightUnreadable) rightReadable = false;
  const bool hasLeft = pair.left && leftReadable;
  const bool hasRight = pair.right && rightReadable;
  if (!hasLeft && !hasRight) return std::nullopt;
  FolderEntry entry;
  entry.name = std::string(pair.name);
  if (hasLeft) entry.leftSize = left[*pair.left].size;
  if (hasRight) entry.rightSize = right[*pair.right].size;
  if (!hasRight) {
    entry.status = FolderEntryStatus::LeftOnly;
  } else if (!hasLeft) {
    entry.status = FolderEntryStatus::RightOnly;
  } else if (*entry.leftSize != *entry.rightSize) {
    entry.status = FolderEntryStatus::Different;
  } else {
    // A missing verdict also lands on Different: sizes 10 and 10 with nullopt are not reported as
    // Same, which takes an explicit Equal.
    entry.status = verdict == ContentVerdict::Equal ? FolderEntryStatus::Same : FolderEntryStatus::Different;
  }
  return entry;
}

void orderEntries(std::vector<FolderEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    // Compares the enumerators' numeric values, so renumbering FolderEntryStatus changes the order
    // shown.
    if (a.status != b.status) return a.status < b.status;
    return a.name < b.name;
  });
}

std::optional<FolderFilter> folderFilterNamed(std::string_view name) {
  if (name == "all") return FolderFilter::All;
  if (name == "different") return FolderFilter::Different;
  if (name == "left-only") return FolderFilter::LeftOnly;
  if (name == "right-only") return FolderFilter::RightOnly;
  if (name == "same") return FolderFilter::Same;
  if (name == "changed") return FolderFilter::Changed;
  return std::nullopt;
}

namespace {

bool keeps(FolderFilter filter, FolderEntryStatus status) {
  switch (filter) {
    case FolderFilter::All: return true;
    case FolderFilter::Different: return status == FolderEntryStatus::Different;
    case FolderFilter::LeftOnly: return status == FolderEntryStatus::LeftOnly;
    case FolderFilter::RightOnly: return status == FolderEntryStatus::RightOnly;
    case FolderFilter::Same: return status == FolderEntryStatus::Same;
    case FolderFilter::Changed: return status != FolderEntryStatus::Same;
  }
  return true;
}

// Works without the locale and leaves bytes outside A-Z alone, so multi-byte UTF-8 characters stay
// intact.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string normalisedQuery(std::string_view query) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = query.find_first_not_of(kSpace);
  // A blank query must return here, since substr throws when given npos as its start.
  if (first == std::string_view::npos) return {};
  // For "  Src " first is 2 and the last kept position is 4, so the length is 4 - 2 + 1 = 3.
  query = query.substr(first, query.find_last_not_of(kSpace) - first + 1);
  std::string out(query);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

// Folds only the haystack, so the needle must already be lower-case, as normalisedQuery leaves it.
bool containsFolded(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return lowerAscii(a) == b; }) != haystack.end();
}

}  // namespace

std::vector<std::uint32_t> selectEntries(const std::vector<FolderEntry>& entries, FolderFilter filter,
                                         std::string_view query) {
  const std::string needle = normalisedQuery(query);
  std::vector<std::uint32_t> selected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!keeps(filter, entries[i].status)) continue;
    // An empty needle means no search, and the filter alone decides.
    if (!needle.empty() && !containsFolded(entries[i].name, needle)) continue;
    selected.push_back(static_cast<std::uint32_t>(i));
  }
  return selected;
}

FolderCounts countEntries(const std::vector<FolderEntry>& entries) {
  FolderCounts counts;
  for (const auto& entry : entries) {
    switch (entry.status) {
      case FolderEntryStatus::Different: ++counts.different; break;
      case FolderEntryStatus::Same: ++counts.same; break;
      case FolderEntryStatus::LeftOnly: ++counts.leftOnly; break;
      case FolderEntryStatus::RightOnly: ++counts.rightOnly; break;
    }
  }
  return counts;
}

}  // namespace velmaris
