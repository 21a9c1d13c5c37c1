#pragma once
// Comparisons the page is asked to open from outside: the command line of
// this process or of a later one. The page takes them with
// `app_take_open_requests` when it starts and whenever the
// `app://open-requests` event tells it more arrived; it reports a closed tab
// with `app_open_request_closed`, which releases a waiting `velmaris --wait`.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/command_table.h"
#include "base/platform.h"
#include "command_line.h"
#include "native_engine/native_engine_state.h"
#include "page_folders.h"

namespace velmaris {

inline constexpr std::string_view kOpenRequestsEvent = "app://open-requests";
// The page reads a small file's bytes at app://localhost/open/{requestId}/{left|right};
// a larger pair is compared by the native engine instead.
inline constexpr std::string_view kOpenFileRoute = "/open/";
// The page's own size limit for a file it reads itself.
inline constexpr std::uint64_t kMaxServedFileBytes = 200ull * 1024 * 1024;

class OpenRequests {
 public:
  OpenRequests(NativeEngineState& engine, EventSink& events) : engine_(engine), events_(events) {}

  // Registers the files of `target` as sources, queues the request for the
  // page and tells it. `whenClosed` runs once, when the page reports the tab
  // closed. Answers the request id, or why the files cannot be opened.
  Result<std::string> add(const OpenTarget& target, std::function<void()> whenClosed = {});

  // The queued requests, oldest first, as the page reads them; the queue empties.
  Json take();

  void closed(std::string_view requestId);

  // The folder given on the command line for one side of a folder request;
  // nullopt for an unknown request or side, or a request of files.
  std::optional<std::string> folderPath(std::string_view requestId, std::string_view side) const;

  // The bytes of one side of a request, read now and checked against what was
  // registered; nullopt for an unknown request or side.
  std::optional<Result<std::string>> fileBytes(std::string_view routePath) const;

 private:
  struct Entry {
    OpenTarget target;
    std::vector<SourceRecord> files;  // left (and right) of a file request
    std::function<void()> whenClosed;
  };
  NativeEngineState& engine_;
  EventSink& events_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<Json> queued_;
};

// `app_open_request_folder` lists and grants one folder of a folder request,
// as the folder dialog would: the page names the request and side, never a
// path, so it reaches only folders named on a command line.
void registerOpenRequestCommands(CommandTable& table, OpenRequests& requests, PageFolders& folders);

}  // namespace velmaris
