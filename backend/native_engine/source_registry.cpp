/*
 * Turns a chosen path into a registered source and builds the texts the file dialog needs.
 * checkSource makes the path absolute, opens it through openWithStamp, applies the type and size
 * limits and closes the file again; the size and time it records let readSide notice later that
 * the file changed. registerSource runs that check first and hands the record to the engine state
 * only if it passed, and sourceAnswer turns the result into the JSON answer.
 */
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

#include "base/system_error_text.h"
#include "base/utf8.h"

namespace velmaris {
namespace {

// Lower case and without the dot, since pickFilters adds the rest. The count must match the list:
// a larger one would leave empty entries, which become the pattern "*.".
constexpr std::array<std::string_view, 48> kTextExtensions = {
    "txt", "text", "log", "md",   "markdown", "csv",  "tsv",  "json", "jsonl", "yaml",  "yml", "xml",
    "html", "htm", "css", "scss", "less",     "js",   "jsx",  "ts",   "tsx",   "mjs",   "cjs", "py",
    "rb",  "php",  "java", "kt",  "kts",      "go",   "rs",   "c",    "h",     "cpp",   "hpp", "cs",
    "swift", "sh", "bash", "zsh", "fish",     "sql",  "toml", "ini",  "conf",  "env",   "diff", "patch"};

}  // namespace

FileDescriptor::~FileDescriptor() {
  // A failed open and a moved-from object both hold -1, so nothing is closed for them.
  if (fd_ >= 0) ::close(fd_);
}


std::variant<OpenedFile, OpenError> openWithStamp(const std::string& path) {
  // Non-blocking so that a FIFO cannot hang the open; the flag does not
  // affect regular files.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return OpenError{OpenStep::Open, errno};
  struct stat info {};
  // errno is copied into the answer before fd is destroyed, because the close there may overwrite
  // it.
  if (::fstat(fd.get(), &info) != 0) return OpenError{OpenStep::Metadata, errno};
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  // A negative time cast to unsigned would become huge, so it leaves modifiedMs empty. 1 s and
  // 2,500,000 ns give 1002.
  if (info.st_mtim.tv_sec >= 0)
    stamp.modifiedMs = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
  stamp.regular = S_ISREG(info.st_mode);
  return OpenedFile{std::move(fd), stamp};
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
    // toupper is undefined for negative values, hence the unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text.patterns.push_back("*." + upper);
  }
  return {std::move(text), FileFilter{"すべてのファイル", {"*"}}};
}

Result<SourceRecord> checkSource(std::string_view chosen) {
  std::error_code resolveError;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(chosen), resolveError);
  // An empty choice is refused even when absolute reports no error; the reason is then ENOENT.
  if (resolveError || chosen.empty()) {
    const std::string reason = systemErrorText(resolveError ? resolveError.value() : ENOENT);
    return Failure{"選択したファイルのパスを取得できませんでした: " + reason};
  }
  const auto opened = openWithStamp(path.string());
  if (const auto* failed = std::get_if<OpenError>(&opened)) {
    const char* prefix =
        failed->step == OpenStep::Open ? "ファイルを開けませんでした: " : "ファイル情報を取得できませんでした: ";
    return Failure{prefix + systemErrorText(failed->error)};
  }
  const FileStamp& stamp = std::get<OpenedFile>(opened).stamp;
  // Directories, devices, FIFOs and sockets have no stable size to compare.
  if (!stamp.regular) return Failure{std::string(kNotRegularFileMessage)};
  if (stamp.size > kMaxSourceBytes) return Failure{std::string(kSourceTooLargeMessage)};
  const std::string filename = path.filename().string();
  if (filename.empty()) return Failure{std::string(kNoFilenameMessage)};

  // The path keeps its own bytes because readSide opens it again; only the name shown is repaired.
  return SourceRecord{path.string(), repairUtf8(filename), stamp.size, stamp.modifiedMs};
}

Result<RegisteredSource> registerSource(NativeEngineState& state, std::string_view chosen) {
  auto record = checkSource(chosen);
  if (!record) return record.failure();
  auto sourceId = state.addSource(*record);
  if (!sourceId) return sourceId.failure();
  return RegisteredSource{std::move(*sourceId), std::move(*record)};
}

Json sourceAnswer(const RegisteredSource& source) {
  Json answer = Json::object();
  answer["sourceId"] = source.sourceId;
  answer["filename"] = source.record.filename;
  answer["size"] = source.record.size;
  answer["modifiedMs"] = valueOrNull(source.record.modifiedMs);
  return answer;
}

}  // namespace velmaris
