#pragma once
// Finding text in a whole session: the rows of a layout whose shown lines hold
// a query. The stored lines are scanned a block of rows at a time; between
// blocks the caller's `keepGoing` decides whether to go on (a time budget, a
// cancel flag), so a long scan pauses and can be resumed where it stopped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comparison_session.h"
#include "session_paging.h"

namespace velmaris {

// Rows examined between two calls of keepGoing: large enough that the call
// costs nothing, small enough (a few hundred KiB of text) that a pause or a
// cancel lands within about a millisecond.
inline constexpr std::uint32_t kSearchBlockRows = 4096;
// The first block is smaller and each one doubles up to the full size, so
// that "next match" among dense matches looks only a little way ahead.
inline constexpr std::uint32_t kSearchFirstBlockRows = 64;
inline constexpr std::size_t kMaxSearchQueryBytes = 4096;

inline constexpr std::string_view kEmptyQueryMessage = "検索する文字列を入力してください";
inline constexpr std::string_view kQueryTooLongMessage = "検索する文字列が長すぎます（4096バイトまで）";

// The query with its matcher prepared once. Case is ignored for ASCII letters
// only: other scripts are matched as they are written.
class SearchPattern {
 public:
  SearchPattern(std::string_view text, bool ignoreCase);
  // The first occurrence in [begin, end), or nullptr.
  const char* find(const char* begin, const char* end) const;
  std::size_t size() const { return needle_.size(); }
  // Lines never hold a line break, so such a query matches nothing.
  bool canMatch() const { return canMatch_; }

 private:
  std::string needle_;  // folded to lower case when folding
  bool fold_ = false;
  bool canMatch_ = true;
  std::size_t skip_[256] = {};
};

enum class SearchStatus : std::uint8_t { Found, End, Paused };

struct SearchOutcome {
  SearchStatus status = SearchStatus::End;
  std::optional<std::uint32_t> index;  // the row found
  std::uint64_t count = 0;             // matching rows counted in this scan
  // When paused: the row to pass as `from` to go on where the scan stopped.
  std::optional<std::uint32_t> resumeFrom;
};

// Rows strictly between `from` and `to` are scanned in `direction`; a null
// `from` starts at the layout's edge, a null `to` runs to the other edge.
struct SearchRange {
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
  SearchDirection direction = SearchDirection::Next;
};

// Whether a row of the layout shows the query on either of its shown sides.
bool rowMatches(const ComparisonSession& session, Layout layout, const SearchPattern& pattern, std::uint32_t row);

// The nearest matching row in the range.
SearchOutcome findMatch(const ComparisonSession& session, Layout layout, const SearchPattern& pattern,
                        const SearchRange& range, const std::function<bool()>& keepGoing);

// How many rows of the range match (the direction only orders the scan).
SearchOutcome countMatches(const ComparisonSession& session, Layout layout, const SearchPattern& pattern,
                           const SearchRange& range, const std::function<bool()>& keepGoing);

}  // namespace velmaris
