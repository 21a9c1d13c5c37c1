#pragma once
// The keys the line alignment compares: each line's text, or with whitespace
// ignored its normalised form.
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

  // The side's own lines read in place, or the views below.
  line_diff::KeySequence keys;
  // With whitespace ignored: one view a line, borrowed from the side's text
  // or from `normalised`. Vectors, not strings: moving one keeps its buffer
  // (a short string would move its bytes and strand the views).
  std::vector<std::string_view> views;
  // Only the keys that normalising changed.
  std::vector<char> normalised;
};

// Leading and trailing whitespace dropped, every inner run turned into one
// U+0020. Whitespace: U+0009–U+000D, U+0020, U+00A0, U+1680, U+2000–U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
std::string normaliseWhitespace(std::string_view line);

// Exact keys cost nothing: they are the side's lines.
LineKeys makeLineKeys(const SideText& side, bool ignoreWhitespace);

}  // namespace velmaris
