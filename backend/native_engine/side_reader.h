#pragma once
// Reading one side of a job: the file re-checked against its pick, read in
// chunks with progress, tested for binary content, decoded and split.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "native_engine_state.h"
#include "base/result.h"
#include "line_split.h"

namespace velmaris {

inline constexpr std::size_t kReadChunkBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxReadBytes = 2147483648ULL;  // 2 GiB, inclusive
inline constexpr std::size_t kMaxLinesPerFile = 20000000;

struct ReadCancelled {};

using ReadOutcome = std::variant<SideText, Failure, ReadCancelled>;

struct ReadHooks {
  // Called before each chunk's cancel check; tests set the flag here.
  std::function<void()> beforeChunk;
};

// Reads the source's file with progress from `from` to `to` (percent). The
// flag is checked before every chunk.
ReadOutcome readSide(const SourceRecord& source, const std::atomic<bool>& cancel, std::uint8_t from, std::uint8_t to,
                     const std::function<void(std::uint8_t)>& progress, const ReadHooks& hooks = {});

}  // namespace velmaris
