/*
 * Takes two source records to a finished session, or to a failure or a cancellation. After the
 * size check the sides are read, either in turn or both at once, then compareSides aligns and
 * indexes them through the steps set up here. Progress runs from 1 to 99, and the caller adds the
 * final 100. Between stages, and after each operation while rows are built, the cancel flag is
 * read and ends the work without a session.
 */
#include "comparison_pipeline.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "parallel_ranges.h"
#include "side_reader.h"

namespace velmaris {
namespace {

// Stages and progress points: reading takes the first two thirds, the line
// diff has no progress of its own, indexing reports per operation.
constexpr std::uint8_t kReadLeftFrom = 1, kReadLeftTo = 34, kReadRightTo = 67;
constexpr std::uint8_t kComparingProgress = 68;
// Indexing covers 88 to 97, which leaves 98 and 99 for the two points below.
constexpr std::uint8_t kIndexingFrom = 88, kIndexingSpan = 9;
constexpr std::uint8_t kRowsBuiltProgress = 98, kFinalizingProgress = 99;

// Reads one side; nullopt with `stop` set when the comparison ends here.
std::optional<SideText> readOne(const SourceRecord& source, const std::atomic<bool>& cancel, std::uint8_t from,
                                std::uint8_t to, std::string_view stage, ComparisonCheckpoint point,
                                const ComparisonProgress& progress, const ComparisonHooks& hooks,
                                std::optional<ComparisonOutcome>& stop) {
  ReadHooks readHooks;
  // The lambda refers to this call's own parameters, which is enough because the reading ends
  // before readOne returns.
  if (hooks.atCheckpoint) readHooks.beforeChunk = [&] { hooks.atCheckpoint(point); };
  ReadOutcome outcome = readSide(
      source, cancel, from, to, [&](std::uint8_t now) { progress(now, stage); }, readHooks);
  if (auto* failure = std::get_if<Failure>(&outcome)) {
    stop.emplace(std::move(*failure));
    return std::nullopt;
  }
  if (std::holds_alternative<ReadCancelled>(outcome)) {
    stop.emplace(ComparisonCancelled{});
    return std::nullopt;
  }
  // Moved out of the variant, since copying would hold a large text in memory twice.
  return std::move(std::get<SideText>(outcome));
}

}  // namespace

Status checkPairSize(std::uint64_t leftBytes, std::uint64_t rightBytes) {
  std::uint64_t sum = 0;
  // A wrapped sum would look small and pass: UINT64_MAX plus 2 gives 1. The largest value fails
  // the limit instead.
  if (__builtin_add_overflow(leftBytes, rightBytes, &sum)) sum = UINT64_MAX;
  if (sum > kMaxJobBytes) return Failure{std::string(kJobTooLargeMessage)};
  return success();
}

ComparisonOutcome compareFiles(const ComparisonInputs& inputs, const std::atomic<bool>& cancel,
                               const ComparisonProgress& progress, const ComparisonHooks& hooks) {
  // The hook runs before the flag is read, so a cancel it sets takes effect at that same point.
  auto cancelledAt = [&](ComparisonCheckpoint point) {
    if (hooks.atCheckpoint) hooks.atCheckpoint(point);
    return cancel.load();
  };
  // Comes before any reading, and also keeps the plain addition of the sizes below from
  // overflowing.
  if (auto size = checkPairSize(inputs.left.size, inputs.right.size); !size) return size.failure();
  // One slot per side, as two threads may fill them at the same time.
  std::optional<ComparisonOutcome> stopLeft, stopRight;
  std::optional<SideText> left, right;
  progress(kReadLeftFrom, "readingLeft");
  // With a checkpoint hook the sides are read in turn whatever their size, so left checkpoints
  // come before right ones and the sides never call the hook at once.
  if (passParts(inputs.left.size + inputs.right.size) == 1 || hooks.atCheckpoint) {
    left = readOne(inputs.left, cancel, kReadLeftFrom, kReadLeftTo, "readingLeft",
                   ComparisonCheckpoint::ReadingLeftChunk, progress, hooks, stopLeft);
    if (!left) return std::move(*stopLeft);
    progress(kReadLeftTo, "readingRight");
    right = readOne(inputs.right, cancel, kReadLeftTo, kReadRightTo, "readingRight",
                    ComparisonCheckpoint::ReadingRightChunk, progress, hooks, stopRight);
    if (!right) return std::move(*stopRight);
  } else {
    // Both sides at once. The stages still follow one another: the right
    // side's progress shows from the moment the left side is read, and a
    // failure of the left side is the one reported, as if read in turn.
    std::mutex mutex;
    bool leftRead = false;
    // The furthest point the right side has reached, guarded by the mutex like leftRead.
    std::uint8_t rightAt = kReadLeftTo;
    const ComparisonProgress leftProgress = [&](std::uint8_t now, std::string_view stage) {
      std::lock_guard lock(mutex);
      progress(now, stage);
    };
    const ComparisonProgress rightProgress = [&](std::uint8_t now, std::string_view stage) {
      std::lock_guard lock(mutex);
      rightAt = std::max(rightAt, now);
      // If the right side is at 50 while the left is at 20, the 50 is only remembered; reporting
      // it would make progress fall back afterwards.
      if (leftRead) progress(now, stage);
    };
    runParts(2, [&](std::size_t side) {
      if (side == 1) {
        right = readOne(inputs.right, cancel, kReadLeftTo, kReadRightTo, "readingRight",
                        ComparisonCheckpoint::ReadingRightChunk, rightProgress, hooks, stopRight);
        return;
      }
      left = readOne(inputs.left, cancel, kReadLeftFrom, kReadLeftTo, "readingLeft",
                     ComparisonCheckpoint::ReadingLeftChunk, leftProgress, hooks, stopLeft);
      // leftRead stays false after a failed left side, so the stage never moves on to the right.
      if (!left) return;
      std::lock_guard lock(mutex);
      leftRead = true;
      progress(kReadLeftTo, "readingRight");
      // Catches up with what was held back: after 34 the remembered 50 follows. If the right side
      // has not moved, 34 isn't sent twice.
      if (rightAt > kReadLeftTo) progress(rightAt, "readingRight");
    });
    if (!left) return std::move(*stopLeft);
    if (!right) return std::move(*stopRight);
  }
  if (cancelledAt(ComparisonCheckpoint::BeforeComparing)) return ComparisonCancelled{};
  progress(kComparingProgress, "comparing");

  std::uint8_t shown = kIndexingFrom;
  CompareSteps steps;
  steps.aligned = [&] {
    if (cancelledAt(ComparisonCheckpoint::AfterComparing)) return false;
    progress(kIndexingFrom, "indexing");
    return true;
  };
  steps.afterOp = [&](std::size_t done, std::size_t n) {
    // With 3 operations this gives 91, 94 and 97. With 1000 the first step to 89 comes at
    // operation 112, so there are at most nine reports however many operations there are.
    const auto now = static_cast<std::uint8_t>(kIndexingFrom + done * kIndexingSpan / std::max<std::size_t>(n, 1));
    if (now > shown) {
      shown = now;
      progress(now, "indexing");
    }
    return !cancelledAt(ComparisonCheckpoint::IndexingOperation);
  };
  steps.rowsBuilt = [&] { progress(kRowsBuiltProgress, "indexing"); };
  // Both texts are moved away here and must not be used afterwards.
  std::shared_ptr<const ComparisonSession> session =
      compareSides(std::move(*left), std::move(*right), inputs.ignoreWhitespace, &cancel, steps);
  // Null covers a cancel during the alignment as well as a false answer from a step.
  if (!session) return ComparisonCancelled{};
  progress(kFinalizingProgress, "finalizing");
  // A cancel that arrives this late still discards the finished session.
  if (cancelledAt(ComparisonCheckpoint::Completion)) return ComparisonCancelled{};
  return session;
}

}  // namespace velmaris
