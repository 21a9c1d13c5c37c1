#pragma once
// The keys the line alignment compares: each line's text, or with whitespace
// ignored its normalised form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line_split.h"

namespace velmaris {

struct LineKeys {
  LineKeys() = default;
  LineKeys(LineKeys&&) = default;
  LineKeys& operator=(LineKeys&&) = default;
  // A copy's keys would still read the original's views.
  LineKeys(const LineKeys&) = delete;
  LineKeys& operator=(const LineKeys&) = delete;

  // The side's own lines read in place, but for the lines that normalising
  // changed, whose keys are kept below.
  line_diff::KeySequence keys;
  // With whitespace ignored: per line, kInPlace or the number of its key in
  // `normalised`, which holds only the keys that normalising changed, from
  // `normalisedStarts[k]` to `normalisedStarts[k + 1]`. Vectors, not strings:
  // moving one keeps its buffer (a short string would move its bytes and
  // strand the keys).
  std::vector<std::uint32_t> replaced;
  std::vector<char> normalised;
  std::vector<std::uint64_t> normalisedStarts;
};

// Leading and trailing whitespace dropped, every inner run turned into one
// U+0020. Whitespace: U+0009–U+000D, U+0020, U+00A0, U+1680, U+2000–U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
std::string normaliseWhitespace(std::string_view line);

// Exact keys cost nothing: they are the side's lines.
LineKeys makeLineKeys(const SideText& side, bool ignoreWhitespace);

}  // namespace velmaris
