/*
 * Lists a folder's files, remembers the listing under a token, and later reads those files back by
 * their position in it. A grant is made from the folder's canonical path and stored with its
 * sorted listing. Batch and text requests both go through resolveFiles, which copies the listed
 * entries and checks every path on disk again before anything is read. One mutex guards the grants
 * and their age order; listing and reading happen outside it, so slow disk work does not hold up
 * other callers.
 */
#include "page_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <system_error>

#include "base/ids.h"
#include "base/utf8.h"

namespace velmaris {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotAFolderMessage = "フォルダを開けませんでした";
constexpr std::string_view kFolderGoneMessage = "フォルダが見つかりません。移動または削除された可能性があります。";

std::string tooManyFilesMessage(std::size_t maxFiles) {
  return std::to_string(maxFiles) + " 件を超えるファイルがあるフォルダは読み込めません";
}

// Splits a relative "/"-path; empty when any segment is empty, "." or "..".
std::optional<std::vector<std::string_view>> safeSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  while (true) {
    auto slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    // The last segment passes through here too, since substr with npos takes the rest. So "a//b"
    // and "a/" both fail on an empty segment. A NUL would end the path early in a system call.
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos ||
        segment.find('\0') != std::string_view::npos)
      return std::nullopt;
    segments.push_back(segment);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

constexpr std::string_view kBadTextRequestMessage = "読み込むファイルの指定が正しくありません";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The whole file in one buffer sized from the open file: a stream iterator
// copies byte by byte and took a third of a second for 100 MB.
std::optional<std::string> readWholeFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat info {};
  // open also succeeds on folders and devices, where st_size does not tell how much there is to
  // read.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    // A file that grew since it was listed is read to its end all the same.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    // The spare byte lets the end show without growing the buffer: a 10-byte file gets 11 bytes,
    // the first read fills 10 and the next returns 0. It also keeps the buffer of an empty file
    // from having size 0, which doubling could never enlarge.
    std::size_t filled = 0;
    while (true) {
      // A read into no remaining space would return 0 and look like the end of the file.
      if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Only a clean end counts; after a read error the bytes gathered so far are dropped, not
        // returned as a shorter file.
        ok = got == 0;
        break;
      }
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace

std::string pageFolderText(std::string bytes) {
  // The mark goes first, so that both the check and the repair see only the text. A second mark
  // straight after it would stay.
  if (std::string_view(bytes).starts_with(kByteOrderMark)) bytes.erase(0, kByteOrderMark.size());
  if (firstInvalidUtf8(bytes) == bytes.size()) return bytes;
  return repairUtf8(bytes);
}

Result<std::vector<PageFolderFile>> listPageFolder(const fs::path& root, std::size_t maxFiles, PageFolderLinks links,
                                                   bool* overflowed) {
  std::error_code error;
  // The second test follows links, so a root that is itself a link to a folder is accepted.
  if (!fs::is_directory(fs::symlink_status(root, error)) && !fs::is_directory(fs::status(root, error)))
    return Failure{std::string(kNotAFolderMessage)};
  // A path with a trailing slash has an empty filename: "/home/a/docs/" takes "docs" from its
  // parent path instead.
  const std::string top = root.filename().empty() ? root.parent_path().filename().string() : root.filename().string();
  std::vector<PageFolderFile> files;
  // Without the option to follow folder links the walk does not descend into them, so a link back
  // to a parent cannot make it loop.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  if (error) return Failure{std::string(kNotAFolderMessage) + ": " + error.message()};
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      error.clear();
      continue;
    }
    const fs::directory_entry& entry = *it;
    std::error_code statusError;
    const bool link = entry.is_symlink(statusError);
    // A link counts only when links are followed and its target is a regular file, so a dangling
    // one is skipped. Folders are skipped as entries too, but the walk still goes into them.
    if (link ? links != PageFolderLinks::FollowToFiles || !fs::is_regular_file(fs::status(entry.path(), statusError))
             : !entry.is_regular_file(statusError))
      continue;
    // Tested before adding, so exactly maxFiles files pass and the next one fails the listing. The
    // flag lets the caller tell this failure from the others; it is written only here, so the
    // caller must start it at false.
    if (files.size() >= maxFiles) {
      if (overflowed) *overflowed = true;
      return Failure{tooManyFilesMessage(maxFiles)};
    }
    // The size of the file itself, through the link if there is one.
    std::uint64_t size = fs::file_size(entry.path(), statusError);
    // On an error file_size returns the largest possible value, which would upset the page's sizes
    // and the batch total.
    if (statusError) size = 0;
    // With root "/home/a/docs", the file "/home/a/docs/sub/x.txt" is listed as "docs/sub/x.txt".
    files.push_back({top + "/" + entry.path().lexically_relative(root).generic_string(), size});
  }
  // The walk's order is unspecified. Sorting fixes what an index means, because later requests
  // name files by their position in this list.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

Json pageFolderListingJson(const PageFolderListing& listing) {
  Json files = Json::array();
  for (const auto& file : listing.files) files.push_back(Json{{"path", file.path}, {"size", file.size}});
  Json answer{{"token", listing.token}, {"name", listing.name}, {"files", std::move(files)}};
  if (listing.overflow) answer["overflow"] = true;
  return answer;
}

Result<PageFolderListing> PageFolders::grant(const fs::path& root, PageFolderLinks links, std::size_t maxFiles) {
  std::error_code error;
  // Links in the chosen path are resolved once, here. resolveFiles later refuses a root that is a
  // link, so storing the path as given would break folders chosen through one.
  fs::path canonical = fs::canonical(root, error);
  if (error) return Failure{std::string(kNotAFolderMessage) + ": " + error.message()};
  bool overflowed = false;
  auto files = listPageFolder(canonical, maxFiles, links, &overflowed);
  // Too many files for the page is still a folder the backend can compare:
  // the grant then names the folder and no file.
  if (!files && !overflowed) return files.failure();
  PageFolderListing listing{makeId("folder"), canonical.filename().string(),
                            files ? std::move(*files) : std::vector<PageFolderFile>{}, overflowed};
  std::lock_guard lock(mutex_);
  // The grant keeps the same list in the same order as the answer, so the page's indexes match it.
  // After an overflow the list is empty and every index is refused.
  grants_.emplace(listing.token, Grant{canonical, listing.files, links});
  order_.push_back(listing.token);
  // Both containers change together under the lock. With a limit of 32, the 33rd grant removes the
  // first, and its token stops working.
  while (order_.size() > kMaxPageFolderGrants) {
    grants_.erase(order_.front());
    order_.erase(order_.begin());
  }
  return listing;
}

std::optional<fs::path> PageFolders::fileWithin(const fs::path& root, const std::vector<std::string_view>& below,
                                                PageFolderLinks links) const {
  fs::path file = root;
  // For "sub" and "x.txt" this checks root/sub as a folder, then root/sub/x.txt as a file.
  // Checking each step matters because a linked folder in the middle could lead out of the root.
  for (std::size_t i = 0; i < below.size(); ++i) {
    file /= std::string(below[i]);
    std::error_code error;
    // Every step must be a real folder or, at the end, a real file (or a link
    // to one, where the grant follows them).
    auto status = fs::symlink_status(file, error);
    bool last = i + 1 == below.size();
    if (!error && last && fs::is_symlink(status) && links == PageFolderLinks::FollowToFiles) status = fs::status(file, error);
    if (error || fs::is_symlink(status)) return std::nullopt;
    if (last ? !fs::is_regular_file(status) : !fs::is_directory(status)) return std::nullopt;
  }
  return file;
}

std::optional<std::vector<std::optional<fs::path>>> PageFolders::resolveBatch(std::string_view requestPath) const {
  if (!requestPath.starts_with(kPageFolderBatchPrefix)) return std::nullopt;
  requestPath.remove_prefix(kPageFolderBatchPrefix.size());
  auto slash = requestPath.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view token = requestPath.substr(0, slash);
  std::string_view range = requestPath.substr(slash + 1);
  auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view text) -> std::optional<std::size_t> {
    // Nine digits at most keep stoul from overflowing and throwing, and the digit test keeps out
    // signs and spaces.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return static_cast<std::size_t>(std::stoul(std::string(text)));
  };
  auto first = number(range.substr(0, dash));
  auto last = number(range.substr(dash + 1));
  // The order test comes before the subtraction, which would wrap on unsigned values. Both ends
  // count: 0-1023 is 1024 files and passes, 0-1024 does not. This runs before the indexes are
  // allocated.
  if (!first || !last || *last < *first || *last - *first + 1 > kMaxPageFolderBatchFiles) return std::nullopt;
  std::vector<std::size_t> indexes(*last - *first + 1);
  std::iota(indexes.begin(), indexes.end(), *first);
  return resolveFiles(token, indexes);
}

std::optional<std::vector<std::optional<fs::path>>> PageFolders::resolveFiles(std::string_view token,
                                                                             std::span<const std::size_t> indexes) const {
  // Checked here as well because texts passes a list of its own, which resolveBatch has not
  // limited.
  if (indexes.empty() || indexes.size() > kMaxPageFolderBatchFiles) return std::nullopt;
  fs::path root;
  std::vector<PageFolderFile> files;
  PageFolderLinks links = PageFolderLinks::Skip;
  {
    std::lock_guard lock(mutex_);
    auto found = grants_.find(token);
    if (found == grants_.end()) return std::nullopt;
    const auto& listed = found->second.files;
    for (std::size_t index : indexes) {
      // One index past the end refuses the whole request. Entries are copied, so the grant may be
      // released while the disk is being read.
      if (index >= listed.size()) return std::nullopt;
      files.push_back(listed[index]);
    }
    root = found->second.root;
    links = found->second.links;
  }
  // A folder moved or deleted since it was chosen fails the whole read, not each file.
  std::error_code rootError;
  if (!fs::is_directory(fs::symlink_status(root, rootError))) return std::nullopt;
  std::uint64_t listedBytes = 0;
  for (const auto& file : files) listedBytes += file.size;
  // A single file may be larger than a batch; several together may not.
  if (files.size() > 1 && listedBytes > kMaxPageFolderBatchBytes) return std::nullopt;
  std::vector<std::optional<fs::path>> resolved;
  resolved.reserve(files.size());
  for (const auto& file : files) {
    std::string_view path = file.path;
    auto segments = safeSegments(path);
    // The first segment is the folder's own name, already part of root, so "docs/sub/x.txt"
    // continues as "sub" and "x.txt". A rejected path leaves an empty entry, which keeps answers
    // lined up with the indexes asked for.
    if (!segments || segments->size() < 2) {
      resolved.emplace_back();
      continue;
    }
    resolved.push_back(fileWithin(root, std::vector<std::string_view>(segments->begin() + 1, segments->end()), links));
  }
  return resolved;
}

std::optional<Result<std::string>> PageFolders::serve(std::string_view requestPath) const {
  // Nullopt means the path belongs to another route, so the caller can try that one; a batch path
  // that cannot be resolved is a failure instead.
  if (!requestPath.starts_with(kPageFolderBatchPrefix)) return std::nullopt;
  auto files = resolveBatch(requestPath);
  if (!files) return Result<std::string>(Failure{std::string(kFolderGoneMessage)});
  std::string body;
  auto appendLength = [&body](std::uint64_t n) {
    // Lowest byte first: 258 becomes 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  };
  for (const auto& file : *files) {
    std::optional<std::string> bytes;
    if (file) bytes = readWholeFile(*file);
    // An empty file has length 0 and an unreadable one the marker; neither is followed by bytes,
    // so only the length tells them apart.
    appendLength(bytes ? bytes->size() : kPageFolderUnreadable);
    if (bytes) body += *bytes;
  }
  return Result<std::string>(std::move(body));
}

Result<PageFolderTexts> PageFolders::texts(std::string_view request) const {
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
  // fails the checks below.
  Json parsed = Json::parse(request, nullptr, false);
  const Json* token = parsed.is_object() && parsed.contains("token") ? &parsed["token"] : nullptr;
  const Json* listed = parsed.is_object() && parsed.contains("files") ? &parsed["files"] : nullptr;
  if (!token || !token->is_string() || !listed || !listed->is_array()) return Failure{std::string(kBadTextRequestMessage)};
  std::vector<std::size_t> indexes;
  indexes.reserve(listed->size());
  for (const Json& index : *listed) {
    // Negative and fractional numbers are refused here, before a conversion could turn them into
    // some other index.
    if (!index.is_number_unsigned()) return Failure{std::string(kBadTextRequestMessage)};
    indexes.push_back(index.get<std::size_t>());
  }
  auto files = resolveFiles(token->get_ref<const std::string&>(), indexes);
  if (!files) return Failure{std::string(kFolderGoneMessage)};
  PageFolderTexts out;
  out.reserve(files->size());
  for (const auto& file : *files) {
    std::optional<std::string> bytes;
    if (file) bytes = readWholeFile(*file);
    out.push_back(bytes ? std::optional<std::string>(pageFolderText(std::move(*bytes))) : std::nullopt);
  }
  return out;
}

std::optional<fs::path> PageFolders::root(std::string_view token) const {
  std::lock_guard lock(mutex_);
  auto found = grants_.find(token);
  if (found == grants_.end()) return std::nullopt;
  // A copy, so it stays usable after the grant is released or pushed out.
  return found->second.root;
}

void PageFolders::release(std::string_view token) {
  std::lock_guard lock(mutex_);
  if (auto found = grants_.find(token); found != grants_.end()) grants_.erase(found);
  // A token left in the order would still take up one of the kept places and push out a live grant
  // early. An unknown token changes nothing.
  std::erase(order_, std::string(token));
}

}  // namespace velmaris
