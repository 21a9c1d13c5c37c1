/*
 * Walks a directory tree through descriptors with an explicit stack, and compares two files chunk
 * by chunk. The walk returns its files sorted by path, which the merge in pairSortedListings
 * depends on. Trouble with a single folder or file is recorded as a skip and the walk goes on,
 * while an unopenable root, cancellation or too many files ends it with a Failure. Both the walk
 * and the comparison poll a shared cancel flag, once per folder and once per chunk.
 */
#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/system_error_text.h"

namespace velmaris {
namespace {

// O_NOFOLLOW guards only the last path component: open fails if that is a symbolic link, but links
// in parent folders are still followed.
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;

// Sole owner of a descriptor, where a negative value means none. Copying is disabled because two
// owners would close the same number twice, possibly hitting a descriptor reused in between.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The error number is a parameter, so errno is read before the string building in here can change
// it.
std::string errorDetail(std::string_view what, int error) { return std::string(what) + ": " + systemErrorText(error); }

// Reads up to `size` bytes, retrying interrupted and short reads; the count
// read, or -1 with errno set.
ssize_t readFully(int fd, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file is the one way to return fewer bytes than asked without an error;
    // compareContents relies on this to recognise the last chunk.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Opens a regular file without following a link; -1 with `detail` otherwise.
int openRegular(const std::string& path, std::string& detail, struct stat& info) {
  Fd fd(::open(path.c_str(), kOpenFlags));
  if (fd.get() < 0) {
    detail = errorDetail("開けませんでした", errno);
    return -1;
  }
  // Querying the open descriptor rather than the path ensures that the type and size belong to the
  // very file that will be read.
  if (::fstat(fd.get(), &info) != 0) {
    detail = errorDetail("ファイル情報を取得できませんでした", errno);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    detail = "通常ファイルではなくなりました";
    return -1;
  }
  return fd.release();
}

}  // namespace

std::string tooManyWalkedFilesMessage(std::size_t maxFiles) {
  return std::to_string(maxFiles) + " 件を超えるファイルがあるフォルダは比較できません";
}

Result<WalkedTree> walkTree(const std::string& root, FolderSide side, const std::atomic<bool>& cancelled,
                            std::atomic<std::uint64_t>* found, std::size_t maxFiles) {
  // Opened without O_NOFOLLOW, so the chosen root may itself be a link to a folder; links below it
  // are not followed.
  Fd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.get() < 0) return Failure{std::string(kFolderOpenFailedMessage) + ": " + systemErrorText(errno)};
  WalkedTree tree;
  // Folders still to read: their descriptor and their path below root ("" for root).
  struct Pending {
    int fd;
    std::string prefix;
  };
  // Each waiting folder holds an open raw descriptor that the stack owns, so an early return has
  // to go through closeRest.
  std::vector<Pending> stack;
  stack.push_back({rootFd.release(), ""});
  auto closeRest = [&stack] {
    for (auto& pending : stack) ::close(pending.fd);
    stack.clear();
  };
  while (!stack.empty()) {
    if (cancelled.load(std::memory_order_relaxed)) {
      closeRest();
      return Failure{std::string(kFolderWalkCancelledMessage)};
    }
    Pending folder = std::move(stack.back());
    stack.pop_back();
    // On success the DIR takes over the descriptor and closedir closes it; on failure it still
    // belongs to this function.
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folder.fd));
    if (!dir) {
      ::close(folder.fd);
      tree.skips.push_back({folder.prefix, side, errorDetail("フォルダを開けませんでした", errno)});
      continue;
    }
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* item = ::readdir(dir.get())) {
      const char* name = item->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      unsigned char type = item->d_type;
      struct stat info {};
      bool haveInfo = false;
      // Some file systems report DT_UNKNOWN, so the type must come from fstatat. Regular files
      // need the call too, for their size; known folders do without it.
      if (type == DT_UNKNOWN || type == DT_REG) {
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
          tree.skips.push_back({folder.prefix + name, side, errorDetail("ファイル情報を取得できませんでした", errno)});
          continue;
        }
        haveInfo = true;
        // DT_LNK stands here for anything neither regular nor a folder, so both branches below
        // pass it over.
        type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
      }
      if (type == DT_DIR) {
        std::string path = folder.prefix + name;
        // Opening relative to the parent's descriptor keeps the walk inside the folder being read
        // even if a path above it is renamed. An entry replaced by a link since the listing fails
        // here and becomes a skip.
        const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          tree.skips.push_back({path + "/", side, errorDetail("フォルダを開けませんでした", errno)});
          continue;
        }
        stack.push_back({child, std::move(path) + "/"});
      } else if (type == DT_REG && haveInfo) {
        // Tested before adding, so exactly maxFiles files are accepted and the next one fails the
        // walk. The folder being read is closed by its unique_ptr, the waiting ones by closeRest.
        if (tree.files.size() >= maxFiles) {
          closeRest();
          return Failure{tooManyWalkedFilesMessage(maxFiles)};
        }
        tree.files.push_back({folder.prefix + name, static_cast<std::uint64_t>(info.st_size)});
        if (found) found->fetch_add(1, std::memory_order_relaxed);
      }
      // Links, sockets, devices and pipes are not followed or read.
    }
  }
  // readdir promises no order. std::string compares as unsigned bytes, so "a.txt" comes before
  // "a/b" because '.' (46) is below '/' (47).
  std::sort(tree.files.begin(), tree.files.end(), [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
  return tree;
}

bool fileReadable(const std::string& path, std::string& detail) {
  struct stat info {};
  const int fd = openRegular(path, detail, info);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

ContentVerdict compareContents(const std::string& leftPath, const std::string& rightPath, const std::atomic<bool>& cancelled,
                               std::string& detail) {
  struct stat leftInfo {}, rightInfo {};
  // The left file is opened first, so when neither opens only the left is reported, and detail
  // describes that side.
  Fd left(openRegular(leftPath, detail, leftInfo));
  if (left.get() < 0) return ContentVerdict::LeftUnreadable;
  Fd right(openRegular(rightPath, detail, rightInfo));
  if (right.get() < 0) return ContentVerdict::RightUnreadable;
  if (leftInfo.st_size != rightInfo.st_size) return ContentVerdict::Unequal;
  const auto size = static_cast<std::uint64_t>(leftInfo.st_size);
  if (size > kContentChunkBytes) {
    ::posix_fadvise(left.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(right.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  // One pair of buffers per thread, kept for the thread's next files.
  thread_local std::unique_ptr<char[]> leftBuffer(new char[kContentChunkBytes]);
  thread_local std::unique_ptr<char[]> rightBuffer(new char[kContentChunkBytes]);
  for (;;) {
    if (cancelled.load(std::memory_order_relaxed)) return ContentVerdict::Equal;
    // Both sides are asked for a full chunk, so equal counts keep the two files at the same offset
    // from round to round.
    const ssize_t a = readFully(left.get(), leftBuffer.get(), kContentChunkBytes);
    if (a < 0) {
      detail = errorDetail("読み込めませんでした", errno);
      return ContentVerdict::LeftUnreadable;
    }
    const ssize_t b = readFully(right.get(), rightBuffer.get(), kContentChunkBytes);
    if (b < 0) {
      detail = errorDetail("読み込めませんでした", errno);
      return ContentVerdict::RightUnreadable;
    }
    // A file that grew or shrank while read is not the same as the other.
    if (a != b) return ContentVerdict::Unequal;
    // Reached by empty files and by exact multiples of the chunk: 524,288 bytes take two full
    // rounds, and the third reads 0.
    if (a == 0) return ContentVerdict::Equal;
    const auto n = static_cast<std::size_t>(a);
    if (XXH3_64bits(leftBuffer.get(), n) != XXH3_64bits(rightBuffer.get(), n)) return ContentVerdict::Unequal;
    // Equal hashes still get the bytes compared: a collision must not make two files the same.
    if (std::memcmp(leftBuffer.get(), rightBuffer.get(), n) != 0) return ContentVerdict::Unequal;
    // A short chunk is the last one, which saves a further read: 300,000 bytes compare as 262,144
    // and then 37,856.
    if (n < kContentChunkBytes) return ContentVerdict::Equal;
  }
}

}  // namespace velmaris
