#pragma once
// Folders the user chose for the page's folder comparison. Choosing one lists
// its files and grants the page read access to exactly those, by token, under
// the asset origin; nothing else on disk can be fetched that way.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace velmaris {

// Where the page fetches a granted file: {prefix}{token}/{listed path}.
inline constexpr std::string_view kPageFolderPathPrefix = "/__folder/";
// A listing stops here: ten times the page's own file limit, so that every
// file beyond that limit can still be named in its skip list.
inline constexpr std::size_t kMaxPageFolderFiles = 50'000;
// Grants kept at once; the oldest goes first (the page holds two sides, and a
// few tabs).
inline constexpr std::size_t kMaxPageFolderGrants = 32;

struct PageFolderFile {
  std::string path;  // "/"-separated, the chosen folder's own name first
  std::uint64_t size = 0;
};

struct PageFolderListing {
  std::string token;
  std::string name;
  std::vector<PageFolderFile> files;  // in path order
};

// Regular files under root, symbolic links not followed (and not listed),
// unreadable folders passed over. Fails past maxFiles.
Result<std::vector<PageFolderFile>> listPageFolder(const std::filesystem::path& root,
                                                   std::size_t maxFiles = kMaxPageFolderFiles);

class PageFolders {
 public:
  Result<PageFolderListing> grant(const std::filesystem::path& root);
  // The file a request path (already percent-decoded) names, when it lies
  // inside a granted folder and is a regular file reached without links.
  std::optional<std::filesystem::path> resolve(std::string_view requestPath) const;
  void release(std::string_view token);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::filesystem::path, std::less<>> grants_;
  std::vector<std::string> order_;  // oldest first
};

}  // namespace velmaris
