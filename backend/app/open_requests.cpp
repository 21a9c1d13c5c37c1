/*
 * Turns each thing to open into a JSON request for the page and remembers it by id until its tab
 * closes. Adding a target registers its files, stores an entry, queues the request and emits an
 * event without content; the page then collects the queue through a command. Until the entry is
 * closed, its id gives access to the file bytes or folder paths stored with it. One mutex guards
 * both the entries and the queue.
 */
#include "open_requests.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/ids.h"
#include "native_engine/source_registry.h"

namespace velmaris {
namespace {

// Without a default case, compilers can warn when a new kind is not handled; the last return only
// serves values outside the enum.
std::string_view kindName(OpenKind kind) {
  switch (kind) {
    case OpenKind::TextPair: return "files";
    case OpenKind::Patch: return "patch";
    case OpenKind::Folders: return "folders";
  }
  return "files";
}

// The name is the last path component, so /data/old shows as old. A path ending in a slash would
// give an empty name.
Json folderAnswer(const std::string& path) {
  return Json{{"path", path}, {"name", std::filesystem::path(path).filename().string()}};
}

}  // namespace

// Succeeds as a whole or leaves nothing behind: on failure no entry is stored, no event is sent,
// and whenClosed is dropped without being called.
Result<std::string> OpenRequests::add(const OpenTarget& target, std::function<void()> whenClosed) {
  const std::string requestId = makeId("open");
  Json request{{"requestId", requestId}, {"kind", kindName(target.kind)}};
  Entry entry{target, {}, std::move(whenClosed)};
  if (target.kind == OpenKind::Folders) {
    request["left"] = folderAnswer(target.left);
    request["right"] = folderAnswer(target.right);
  } else {
    std::vector<std::string> paths = {target.left};
    // A patch has only a left file, so its entry holds one record and a later request for its
    // right side finds none.
    if (target.kind == OpenKind::TextPair) paths.push_back(target.right);
    std::vector<std::string> registered;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      auto source = registerSource(engine_, paths[i]);
      if (!source) {
        for (const auto& id : registered) (void)engine_.releaseSource(id);
        return Failure{paths[i] + ": " + source.error()};
      }
      registered.push_back(source->sourceId);
      request[i == 0 ? "left" : "right"] = sourceAnswer(*source);
      entry.files.push_back(source->record);
    }
  }
  {
    // Entry and queue change under one lock, so the page cannot receive an id that is not yet
    // known here.
    std::lock_guard lock(mutex_);
    entries_.emplace(requestId, std::move(entry));
    queued_.push_back(std::move(request));
  }
  // Emitted after the push, so a take it triggers finds the request, and outside the lock, so a
  // listener may call take directly.
  events_.emit(kOpenRequestsEvent, Json::object());
  return requestId;
}

// Hands out each request once. Two adds before one take give an array of two, and the next take
// gives an empty array; the entries themselves stay until closed.
Json OpenRequests::take() {
  std::lock_guard lock(mutex_);
  Json answer = Json::array();
  for (auto& request : queued_) answer.push_back(std::move(request));
  queued_.clear();
  return answer;
}

void OpenRequests::closed(std::string_view requestId) {
  std::function<void()> whenClosed;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(requestId);
    if (it == entries_.end()) return;
    // Moved out and run after unlocking, so the callback may be slow or call back into this
    // object. An unknown or already closed id does nothing.
    whenClosed = std::move(it->second.whenClosed);
    entries_.erase(it);
  }
  if (whenClosed) whenClosed();
}

std::optional<std::string> OpenRequests::folderPath(std::string_view requestId, std::string_view side) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(requestId);
  if (it == entries_.end() || it->second.target.kind != OpenKind::Folders) return std::nullopt;
  if (side == "left") return it->second.target.left;
  if (side == "right") return it->second.target.right;
  return std::nullopt;
}

// An outer nullopt means the route names no known file; a Failure inside means the file is known
// but cannot be served.
std::optional<Result<std::string>> OpenRequests::fileBytes(std::string_view routePath) const {
  if (!routePath.starts_with(kOpenFileRoute)) return std::nullopt;
  std::string_view rest = routePath.substr(kOpenFileRoute.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view requestId = rest.substr(0, slash), side = rest.substr(slash + 1);
  // Copied under the lock so that the disk work below runs without it.
  SourceRecord record;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(requestId);
    if (it == entries_.end()) return std::nullopt;
    // An unknown side becomes 2, which the size check rejects because an entry has at most two
    // files.
    const std::size_t index = side == "left" ? 0 : side == "right" ? 1 : 2;
    if (index >= it->second.files.size()) return std::nullopt;
    record = it->second.files[index];
  }
  const auto opened = openWithStamp(record.path);
  if (std::holds_alternative<OpenError>(opened)) return Result<std::string>(Failure{record.filename + " を開けませんでした"});
  const FileStamp& stamp = std::get<OpenedFile>(opened).stamp;
  if (stamp.size != record.size || stamp.modifiedMs != record.modifiedMs)
    return Result<std::string>(Failure{record.filename + " は開いた後に変更されました"});
  if (stamp.size > kMaxServedFileBytes) return Result<std::string>(Failure{record.filename + " は大きすぎます"});
  std::string bytes(stamp.size, '\0');
  std::size_t done = 0;
  const int fd = std::get<OpenedFile>(opened).fd.get();
  // pread may return less than asked: of 10 bytes, a first read of 6 leaves 4 to read at offset 6.
  // Zero means the file became shorter than its stamp and counts as an error.
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Result<std::string>(Failure{record.filename + " を読み込めませんでした"});
    done += static_cast<std::size_t>(n);
  }
  return Result<std::string>(std::move(bytes));
}

// The commands capture both objects by reference, so these must outlive the table's use of them.
void registerOpenRequestCommands(CommandTable& table, OpenRequests& requests, PageFolders& folders) {
  table.add("app_take_open_requests", [&requests](const CommandArgs&) -> CommandResult { return requests.take(); });
  table.add("app_open_request_closed", [&requests](const CommandArgs& args) -> CommandResult {
    requests.closed(args.string("requestId"));
    return Json(nullptr);
  });
  table.add("app_open_request_folder", [&requests, &folders](const CommandArgs& args) -> CommandResult {
    // The page sends only an id and a side; the path granted comes from the stored entry, so a
    // closed request yields a failure.
    const auto path = requests.folderPath(args.string("requestId"), args.string("side"));
    if (!path) return Failure{"指定されたフォルダはもう開けません"};
    auto listing = folders.grant(*path, PageFolderLinks::FollowToFiles);
    if (!listing) return listing.failure();
    return pageFolderListingJson(*listing);
  });
}

}  // namespace velmaris
