#include "source_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/ids.h"
#include "text_decoding.h"

namespace velmaris {
namespace {

constexpr std::array<std::string_view, 48> kTextExtensions = {
    "txt", "text", "log", "md",   "markdown", "csv",  "tsv",  "json", "jsonl", "yaml",  "yml", "xml",
    "html", "htm", "css", "scss", "less",     "js",   "jsx",  "ts",   "tsx",   "mjs",   "cjs", "py",
    "rb",  "php",  "java", "kt",  "kts",      "go",   "rs",   "c",    "h",     "cpp",   "hpp", "cs",
    "swift", "sh", "bash", "zsh", "fish",     "sql",  "toml", "ini",  "conf",  "env",   "diff", "patch"};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string systemErrorText(int error) { return std::system_category().message(error); }

std::optional<FileStamp> stampOf(int fd, bool* isRegular, int* error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  if (isRegular != nullptr) *isRegular = S_ISREG(info.st_mode);
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  if (info.st_mtim.tv_sec >= 0)
    stamp.modifiedMs = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
  return stamp;
}

std::string pickTitle(std::string_view side) {
  return side == "right" ? "右の大容量テキストを選択" : "左の大容量テキストを選択";
}

std::vector<FileFilter> pickFilters() {
  FileFilter text{"テキスト・コード", {}};
  // The GTK dialog matches patterns case-sensitively; each extension also
  // gets its upper-case form so that README.TXT is listed too.
  for (auto ext : kTextExtensions) {
    text.patterns.push_back("*." + std::string(ext));
    std::string upper(ext);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text.patterns.push_back("*." + upper);
  }
  return {std::move(text), FileFilter{"すべてのファイル", {"*"}}};
}

Result<RegisteredSource> registerSource(NativeEngineState& state, std::string_view chosen) {
  std::error_code resolveError;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(chosen), resolveError);
  if (resolveError || chosen.empty()) {
    const std::string reason = resolveError ? resolveError.message() : systemErrorText(ENOENT);
    return Failure{"選択したファイルのパスを取得できませんでした: " + reason};
  }
  // Non-blocking so that a FIFO cannot hang the pick; the flag does not
  // affect regular files.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return Failure{"ファイルを開けませんでした: " + systemErrorText(errno)};
  bool regular = false;
  int error = 0;
  const auto stamp = stampOf(fd.get(), &regular, &error);
  if (!stamp) return Failure{"ファイル情報を取得できませんでした: " + systemErrorText(error)};
  // Directories, devices, FIFOs and sockets have no stable size to compare.
  if (!regular) return Failure{std::string(kNotRegularFileMessage)};
  if (stamp->size > kMaxSourceBytes) return Failure{std::string(kSourceTooLargeMessage)};
  const std::string filename = path.filename().string();
  if (filename.empty()) return Failure{std::string(kNoFilenameMessage)};

  RegisteredSource source{makeId("source"), SourceRecord{path.string(), repairUtf8(filename), stamp->size,
                                                         stamp->modifiedMs}};
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  if ((*tables)->sources.size() >= kMaxSources) return Failure{std::string(kTooManySourcesMessage)};
  (*tables)->sources.emplace(source.sourceId, source.record);
  return source;
}

Json sourceAnswer(const RegisteredSource& source) {
  Json answer = Json::object();
  answer["sourceId"] = source.sourceId;
  answer["filename"] = source.record.filename;
  answer["size"] = source.record.size;
  answer["modifiedMs"] = source.record.modifiedMs ? Json(*source.record.modifiedMs) : Json(nullptr);
  return answer;
}

Status releaseSource(NativeEngineState& state, std::string_view sourceId) {
  auto tables = state.lock();
  if (!tables) return Failure{std::string(kStateLockMessage)};
  (*tables)->sources.erase(std::string(sourceId));
  return success();
}

}  // namespace velmaris
