#pragma once
// Files registered by path as sources: the checks of a pick, and their entry
// in the engine state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/platform.h"
#include "base/result.h"
#include "native_engine_state.h"

namespace velmaris {

inline constexpr std::uint64_t kMaxSourceBytes = 2147483648ULL;  // 2 GiB, inclusive

inline constexpr std::string_view kNotRegularFileMessage = "通常ファイルを選択してください";
inline constexpr std::string_view kSourceTooLargeMessage = "ネイティブテキスト比較の1ファイル上限（2 GiB）を超えています";
inline constexpr std::string_view kNoFilenameMessage = "ファイル名を取得できませんでした";

// An open descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};

struct FileStamp {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modifiedMs;  // absent before 1970
  bool regular = false;
};

struct OpenedFile {
  FileDescriptor fd;
  FileStamp stamp;
};

enum class OpenStep : std::uint8_t { Open, Metadata };
struct OpenError {
  OpenStep step;
  int error;  // errno
};

// Opens a file for reading and takes its metadata from the same descriptor,
// so that both describe one file even if the path is replaced meanwhile.
std::variant<OpenedFile, OpenError> openWithStamp(const std::string& path);

// The dialog's title for a side: "right" gets the right-hand title, anything
// else the left-hand one.
std::string pickTitle(std::string_view side);
std::vector<FileFilter> pickFilters();

struct RegisteredSource {
  std::string sourceId;
  SourceRecord record;
};

// Checks a chosen path: the one way to a source record, for the dialog and
// for the command line alike.
Result<SourceRecord> checkSource(std::string_view path);

// Checks a chosen path and registers it.
Result<RegisteredSource> registerSource(NativeEngineState& state, std::string_view path);

Json sourceAnswer(const RegisteredSource& source);

}  // namespace velmaris
