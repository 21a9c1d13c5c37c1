#pragma once
// The large-folder comparison's pure core: pairing two sorted listings by
// relative path, the status of each entry, the order the folder view shows
// them in, its filters, search and counts. No I/O: the walk and the content
// checks around it live in folder_walk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris {

// The ranks are the view's order: differences first, identical files last.
enum class FolderEntryStatus : std::uint8_t { Different = 0, LeftOnly = 1, RightOnly = 2, Same = 3 };

std::string_view folderStatusName(FolderEntryStatus status);

enum class FolderSide : std::uint8_t { Left, Right };

// One regular file of a walked tree: its path below the chosen folder,
// "/"-separated, and its size when listed.
struct ListedFile {
  std::string path;
  std::uint64_t size = 0;
};

// A file or folder the walk or the content check could not read. The reason
// is always the folder view's "parse-failed"; `detail` says why.
struct FolderSkip {
  std::string path;
  FolderSide side = FolderSide::Left;
  std::string detail;
};

// One pairing key and where it sits in each listing.
struct FolderPair {
  std::string_view name;  // into the listing that holds it
  std::optional<std::uint32_t> left;
  std::optional<std::uint32_t> right;
};

// Both listings sorted by path (byte order, as the walk sorts them); exact,
// case-sensitive matching. The pairs come in path order.
std::vector<FolderPair> pairSortedListings(const std::vector<ListedFile>& left, const std::vector<ListedFile>& right);

// What the content check found for a pair of equal size.
enum class ContentVerdict : std::uint8_t { Equal, Unequal, LeftUnreadable, RightUnreadable };

struct FolderEntry {
  std::string name;
  FolderEntryStatus status = FolderEntryStatus::Same;
  std::optional<std::uint64_t> leftSize;
  std::optional<std::uint64_t> rightSize;
};

// The entry of a pair. Sizes that differ settle it without the content;
// otherwise the verdict does. A side that could not be read leaves the entry
// to the other side alone (nullopt when neither is left), as the page treats
// a file it could not read: a skip, not a difference.
std::optional<FolderEntry> entryOfPair(const FolderPair& pair, const std::vector<ListedFile>& left,
                                       const std::vector<ListedFile>& right, std::optional<ContentVerdict> verdict,
                                       bool leftReadable = true, bool rightReadable = true);

// Whether the pair needs its bytes looked at: both present with equal sizes.
bool needsContentCheck(const FolderPair& pair, const std::vector<ListedFile>& left, const std::vector<ListedFile>& right);

// By status rank, then by name.
void orderEntries(std::vector<FolderEntry>& entries);

enum class FolderFilter : std::uint8_t { All, Different, LeftOnly, RightOnly, Same, Changed };

// "all", "different", "left-only", "right-only", "same" or "changed"
// (everything but identical files); nullopt for anything else.
std::optional<FolderFilter> folderFilterNamed(std::string_view name);

// The indices of the entries the filter keeps whose name holds the query
// (trimmed and lower-cased; ASCII letters fold, other characters match as
// they are), in entry order.
std::vector<std::uint32_t> selectEntries(const std::vector<FolderEntry>& entries, FolderFilter filter,
                                         std::string_view query);

struct FolderCounts {
  std::uint64_t different = 0;
  std::uint64_t same = 0;
  std::uint64_t leftOnly = 0;
  std::uint64_t rightOnly = 0;
};

FolderCounts countEntries(const std::vector<FolderEntry>& entries);

}  // namespace velmaris
