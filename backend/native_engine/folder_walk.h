#pragma once
// The disk side of the large-folder comparison: walking one tree without
// following symbolic links, and telling whether two files of equal size hold
// the same bytes. Nothing is written.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "folder_pairing.h"

namespace velmaris {

// A side holds at most this many files: every listed path stays in memory
// with its entry, about a hundred bytes a file.
inline constexpr std::size_t kMaxFolderWalkFiles = 2'000'000;
// Bytes read per file and step; the same chunk is hashed and, when the hashes
// agree, compared byte for byte, so no file is read twice.
inline constexpr std::size_t kContentChunkBytes = 256 * 1024;

inline constexpr std::string_view kFolderOpenFailedMessage = "フォルダを開けませんでした";
inline constexpr std::string_view kFolderWalkCancelledMessage = "キャンセルされました";
std::string tooManyWalkedFilesMessage(std::size_t maxFiles);

struct WalkedTree {
  std::vector<ListedFile> files;  // sorted by path, byte order
  std::vector<FolderSkip> skips;  // folders that could not be opened, in the order met
};

// Regular files under root; links and special files are passed over, a
// folder that cannot be opened becomes a skip. `found` counts files as they
// are met, for progress. Fails when root is not a folder, when the tree holds
// more than maxFiles files, or with kFolderWalkCancelledMessage once
// `cancelled` answers true.
Result<WalkedTree> walkTree(const std::string& root, FolderSide side, const std::atomic<bool>& cancelled,
                            std::atomic<std::uint64_t>* found = nullptr,
                            std::size_t maxFiles = kMaxFolderWalkFiles);

// Compares two files of the listed size; a file that cannot be opened or read,
// or that is no longer a regular file, is that side unreadable (`detail` says
// why). A changed size counts as unequal. Answers Equal without a verdict when
// cancelled midway; the caller checks the flag.
ContentVerdict compareContents(const std::string& leftPath, const std::string& rightPath, const std::atomic<bool>& cancelled,
                               std::string& detail);

// Whether the file can be opened for reading as a regular file without
// following a link; `detail` says why not.
bool fileReadable(const std::string& path, std::string& detail);

}  // namespace velmaris
