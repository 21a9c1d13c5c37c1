#pragma once
// Folders the user chose for the page's folder comparison. Choosing one lists
// its files and grants the page read access to exactly those, by token and
// index, under the asset origin; nothing else on disk can be fetched that way.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>


#include "base/json.h"
#include "base/result.h"

namespace velmaris {

// Where the page fetches a run of listed files in one answer:
// {prefix}{token}/{first index}-{last index}, both inclusive.
inline constexpr std::string_view kPageFolderBatchPrefix = "/__folder-batch/";
// One batch answer holds at most this many listed bytes: a thousand requests
// of small files cost the page far more than their bytes, while a batch is
// read on the window's thread and must stay short.
inline constexpr std::uint64_t kMaxPageFolderBatchBytes = 16ull * 1024 * 1024;
inline constexpr std::size_t kMaxPageFolderBatchFiles = 1024;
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
  // More files than a listing holds: none are listed, and the folder can
  // only be compared by the backend's large-folder path.
  bool overflow = false;
};

// A listing as the page reads it: {token, name, files: [{path, size}]}.
Json pageFolderListingJson(const PageFolderListing& listing);

// The body of a batch answer: per file its byte count as 8 bytes little-endian
// (all ones for a file that could not be read), then its bytes.
inline constexpr std::uint64_t kPageFolderUnreadable = ~0ull;

// The texts of listed files, by listing index, for the page's text route: each
// file decoded as UTF-8 here, so that the page's thread only takes strings in.
// Nullopt for a file that could not be read.
using PageFolderTexts = std::vector<std::optional<std::string>>;

// A file's bytes as the page reads text: a leading byte-order mark dropped,
// each invalid sequence replaced by U+FFFD.
std::string pageFolderText(std::string bytes);

// What a listing does with a symbolic link inside the folder. A chosen folder
// keeps to itself; a folder named on the command line may be one that
// `git difftool --dir-diff` filled with links to the working tree's files, so
// there a link to a regular file counts as that file. Links to folders are
// never followed.
enum class PageFolderLinks { Skip, FollowToFiles };

// Regular files under root, symbolic links as `links` says, unreadable
// folders passed over. Fails past maxFiles.
Result<std::vector<PageFolderFile>> listPageFolder(const std::filesystem::path& root,
                                                   std::size_t maxFiles = kMaxPageFolderFiles,
                                                   PageFolderLinks links = PageFolderLinks::Skip,
                                                   bool* overflowed = nullptr);

class PageFolders {
 public:
  // A folder of more than maxFiles files is still granted, with no file
  // listed and `overflow` set, for the backend's own comparison of it.
  Result<PageFolderListing> grant(const std::filesystem::path& root, PageFolderLinks links = PageFolderLinks::Skip,
                                  std::size_t maxFiles = kMaxPageFolderFiles);
  // The files of a batch request path (already percent-decoded), in order; an
  // entry is empty when that file is no longer a regular file inside the
  // folder reached without links. Nullopt for a
  // path that names no granted run within the batch limits, or when the
  // chosen folder itself is gone.
  std::optional<std::vector<std::optional<std::filesystem::path>>> resolveBatch(std::string_view requestPath) const;
  // The shell's file route for batch paths: nullopt for any other path, a
  // failure when the run cannot be named, else the batch body.
  std::optional<Result<std::string>> serve(std::string_view requestPath) const;
  // The shell's text route: a request {"token": ..., "files": [listing
  // indexes]} (any listed files, at most a batch of them) answered with their
  // texts in the order asked; a failure when the request names no granted
  // files or the chosen folder itself is gone. Safe on any thread.
  Result<PageFolderTexts> texts(std::string_view request) const;
  void release(std::string_view token);
  // The granted folder itself, for the backend's own walk of it.
  std::optional<std::filesystem::path> root(std::string_view token) const;

 private:
  struct Grant {
    std::filesystem::path root;
    std::vector<PageFolderFile> files;
    PageFolderLinks links = PageFolderLinks::Skip;
  };
  // The files at these listing indexes, as resolveBatch; nullopt when the
  // token or an index names nothing, the run is over the batch limits, or the
  // folder is gone.
  std::optional<std::vector<std::optional<std::filesystem::path>>> resolveFiles(std::string_view token,
                                                                               std::span<const std::size_t> indexes) const;
  std::optional<std::filesystem::path> fileWithin(const std::filesystem::path& root, const std::vector<std::string_view>& below,
                                                  PageFolderLinks links) const;
  mutable std::mutex mutex_;
  std::map<std::string, Grant, std::less<>> grants_;
  std::vector<std::string> order_;  // oldest first
};

}  // namespace velmaris
