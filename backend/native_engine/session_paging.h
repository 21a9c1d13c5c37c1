#pragma once
// What the page asks of a session: the summary, pages of rows and the next or
// previous change. Row text is made here, only for the rows of a page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "comparison_session.h"

namespace velmaris {

enum class Layout : std::uint8_t { Split, Unified };
enum class SearchDirection : std::uint8_t { Next, Previous };

inline constexpr std::size_t kMaxChangeBuckets = 256;
inline constexpr std::uint32_t kDefaultPageRows = 400;
inline constexpr std::uint32_t kMaxPageRows = 2000;
inline constexpr std::size_t kMaxPageJsonBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxCellBytes = 256 * 1024;

std::size_t rowCount(const ComparisonSession& session, Layout layout);
std::span<const std::uint32_t> changeList(const ComparisonSession& session, Layout layout);

// B = min(T, 256) buckets; the change at row v counts in bucket min(B-1, v*B/T).
std::vector<std::uint32_t> changeBuckets(std::span<const std::uint32_t> changes, std::size_t rowTotal);

Json comparisonSummary(const ComparisonSession& session, std::string_view sessionId);

// Longest prefix of at most maxBytes that ends on a UTF-8 character boundary.
std::string_view cutAtCharBoundary(std::string_view text, std::size_t maxBytes);

Json rowObject(const ComparisonSession& session, Layout layout, std::size_t index);

// At most kMaxPageRows rows from `start`; stops before a row (other than the
// first) that would take the serialised rows past kMaxPageJsonBytes.
Json diffPage(const ComparisonSession& session, Layout layout, std::uint64_t start, std::optional<std::uint32_t> limit);

// Binary search over the change list; no wrap-around. A null `from` means the
// first (next) or last (previous) change.
std::optional<std::uint32_t> findChange(std::span<const std::uint32_t> changes, std::optional<std::int64_t> from,
                                        SearchDirection direction);

// One run of adjacent changed rows of a layout: rows [start, end), the
// run's position among all runs counted from 0.
struct ChangeRun {
  std::uint32_t ordinal = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

ChangeRun changeRunAt(const ComparisonSession& session, Layout layout, std::uint32_t ordinal);

// Like findChange, over runs: the first run starting after `from` (next) or
// the last one starting before it (previous); a null `from` means the first
// or last run. No wrap-around.
std::optional<ChangeRun> findChangeRun(const ComparisonSession& session, Layout layout, std::optional<std::int64_t> from,
                                       SearchDirection direction);

Json changeRunObject(const ChangeRun& run);

}  // namespace velmaris
