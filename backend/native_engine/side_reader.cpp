#include "side_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <variant>

#include "base/system_error_text.h"
#include "parallel_ranges.h"
#include "source_registry.h"
#include "text_decoding.h"

namespace velmaris {

namespace {

// What reading the stamped size ended in; Failure carries the message.
struct RangeFailure {
  std::string message;
};
using RangeOutcome = std::variant<std::monostate, RangeFailure, ReadCancelled>;

// Reads [0, size) with `parts` threads, each its own slice in chunks of
// kReadChunkBytes, the cancel flag checked before every chunk. A slice that
// meets the end of the file early means the file shrank while it was read.
RangeOutcome readSlices(int fd, const std::string& name, char* into, std::uint64_t size, std::size_t parts,
                        const std::atomic<bool>& cancel, const std::function<void(std::uint64_t)>& advanced) {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  RangeOutcome outcome;
  const auto end = [&](RangeOutcome why) {
    std::lock_guard lock(mutex);
    if (std::holds_alternative<std::monostate>(outcome)) outcome = std::move(why);
    stop.store(true);
  };
  runParts(parts, [&](std::size_t k) {
    std::uint64_t at = size * k / parts;
    const std::uint64_t last = size * (k + 1) / parts;
    while (at < last) {
      if (stop.load()) return;
      if (cancel.load()) return end(ReadCancelled{});
      const std::size_t want = std::min<std::uint64_t>(kReadChunkBytes, last - at);
      const ssize_t got = ::pread(fd, into + at, want, static_cast<off_t>(at));
      if (got < 0) {
        if (errno == EINTR) continue;
        return end(RangeFailure{systemErrorText(errno)});
      }
      if (got == 0) return end(RangeFailure{name + " は選択後に変更されました。選び直してください"});
      at += static_cast<std::uint64_t>(got);
      advanced(static_cast<std::uint64_t>(got));
    }
  });
  return outcome;
}

}  // namespace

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
  const auto report = [&](std::uint64_t done) {
    if (size == 0) return;
    const std::uint64_t step = std::min<std::uint64_t>(span, done * span / size);
    const auto now = static_cast<std::uint8_t>(from + step);
    if (now > reported) {
      reported = now;
      progress(now);
    }
  };
  // A large file is read by several threads at once, each its own slice: the
  // copying and the page faults of a gigabyte are then shared out.
  if (const std::size_t parts = passParts(size); parts > 1 && !hooks.beforeChunk) {
    std::mutex progressMutex;
    std::uint64_t done = 0;
    RangeOutcome sliced = readSlices(fd.get(), name, bytes.data(), size, parts, cancel, [&](std::uint64_t got) {
      std::lock_guard lock(progressMutex);
      done += got;
      report(done);
    });
    if (auto* failed = std::get_if<RangeFailure>(&sliced)) return Failure{std::move(failed->message)};
    if (std::holds_alternative<ReadCancelled>(sliced)) return ReadCancelled{};
    read = size;
    if (::lseek(fd.get(), static_cast<off_t>(size), SEEK_SET) < 0) return Failure{systemErrorText(errno)};
  }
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
    report(read);
  }
  bytes.setSize(read);

  if (looksBinary(bytes.view())) return Failure{name + " はバイナリファイルのためテキスト比較できません"};
  SideText side = splitLines(decodeText(std::move(bytes)));
  if (side.lineCount() > kMaxLinesPerFile) return Failure{name + " は行数の安全上限（20000000行）を超えています"};
  progress(to);
  return side;
}

}  // namespace velmaris
