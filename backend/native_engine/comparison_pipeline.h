#pragma once
// One comparison from two picked files to an immutable session: read both
// sides, compare, index. Shares nothing: the job runs it and publishes the
// session, `velmaris compare` runs it and prints the session.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "comparison_session.h"
#include "native_engine_state.h"

namespace velmaris {

inline constexpr std::string_view kJobTooLargeMessage =
    "左右ファイルの合計がネイティブ比較の安全上限（3 GiB）を超えています";
inline constexpr std::uint64_t kMaxJobBytes = 3221225472ULL;  // 3 GiB, inclusive

// Whether two files of these sizes may be compared together.
Status checkPairSize(std::uint64_t leftBytes, std::uint64_t rightBytes);

struct ComparisonInputs {
  SourceRecord left;
  SourceRecord right;
  bool ignoreWhitespace = false;
};

// The points at which a comparison checks its cancel flag.
enum class ComparisonCheckpoint : std::uint8_t {
  ReadingLeftChunk,
  ReadingRightChunk,
  BeforeComparing,
  AfterComparing,
  IndexingOperation,
  Completion,
};

struct ComparisonHooks {
  // Runs just before the flag is checked at each point.
  std::function<void(ComparisonCheckpoint)> atCheckpoint;
};

// Percent done and the stage's name ("readingLeft", "readingRight",
// "comparing", "indexing", "finalizing"), in order, never falling. Before a
// failure the stage it happened in has been reported.
using ComparisonProgress = std::function<void(std::uint8_t progress, std::string_view stage)>;

struct ComparisonCancelled {};
using ComparisonOutcome = std::variant<std::shared_ptr<const ComparisonSession>, Failure, ComparisonCancelled>;

// Runs the whole comparison on the calling thread (and the helpers it starts
// for large files). Failures of the files are answered, not thrown; running
// out of memory throws std::bad_alloc.
ComparisonOutcome compareFiles(const ComparisonInputs& inputs, const std::atomic<bool>& cancel,
                               const ComparisonProgress& progress, const ComparisonHooks& hooks = {});

}  // namespace velmaris
