#include "side_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/system_error_text.h"
#include "source_registry.h"
#include "text_decoding.h"

namespace velmaris {

ReadOutcome readSide(const SourceRecord& source, const std::atomic<bool>& cancel, std::uint8_t from, std::uint8_t to,
                     const std::function<void(std::uint8_t)>& progress, const ReadHooks& hooks) {
  const std::string& name = source.filename;
  auto opened = openWithStamp(source.path);
  if (const auto* failed = std::get_if<OpenError>(&opened))
    return Failure{name + " を開けませんでした: " + systemErrorText(failed->error)};
  const auto& [fd, stamp] = std::get<OpenedFile>(opened);
  if (!stamp.regular || stamp.size != source.size || stamp.modifiedMs != source.modifiedMs)
    return Failure{name + " は選択後に変更されました。選び直してください"};
  if (stamp.size > kMaxReadBytes) return Failure{name + " はネイティブ比較の上限を超えています"};

  const std::uint64_t size = stamp.size;
  const unsigned span = to - from;
  // One spare byte lets the end of file show without a second buffer.
  TextBuffer bytes = TextBuffer::withCapacity(size + 1);
  std::uint64_t read = 0;
  std::uint8_t reported = from;
  for (;;) {
    if (hooks.beforeChunk) hooks.beforeChunk();
    if (cancel.load()) return ReadCancelled{};
    // A file that grew since the check is read on, up to the limit.
    if (read == bytes.capacity()) {
      if (read > kMaxReadBytes) return Failure{"ファイルが読込上限を超えました"};
      bytes.setSize(read);
      bytes.reserve(bytes.capacity() + std::max<std::size_t>(kReadChunkBytes, bytes.capacity() / 2));
    }
    const std::size_t want = std::min<std::uint64_t>(kReadChunkBytes, bytes.capacity() - read);
    const ssize_t got = ::read(fd.get(), bytes.data() + read, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{systemErrorText(errno)};
    }
    if (got == 0) break;
    read += static_cast<std::uint64_t>(got);
    if (read > kMaxReadBytes) return Failure{"ファイルが読込上限を超えました"};
    if (size > 0) {
      const std::uint64_t step = std::min<std::uint64_t>(span, read * span / size);
      const auto now = static_cast<std::uint8_t>(from + step);
      if (now > reported) {
        reported = now;
        progress(now);
      }
    }
  }
  bytes.setSize(read);

  if (looksBinary(bytes.view())) return Failure{name + " はバイナリファイルのためテキスト比較できません"};
  SideText side = splitLines(decodeText(std::move(bytes)));
  if (side.lineCount() > kMaxLinesPerFile) return Failure{name + " は行数の安全上限（20000000行）を超えています"};
  progress(to);
  return side;
}

}  // namespace velmaris
