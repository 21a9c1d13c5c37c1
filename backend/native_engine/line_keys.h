#pragma once
// The keys the line alignment compares: each line's text, or with whitespace
// ignored its normalised form.
#include <string>
#include <string_view>
#include <vector>

#include "line_split.h"

namespace velmaris {

struct LineKeys {
  std::vector<std::string_view> keys;  // borrowed from the side's text or from `normalised`
  // Only the keys that normalising changed. A vector, not a string: moving it
  // keeps its buffer (a short string would move its bytes and strand the views).
  std::vector<char> normalised;
};

// Leading and trailing whitespace dropped, every inner run turned into one
// U+0020. Whitespace: U+0009–U+000D, U+0020, U+00A0, U+1680, U+2000–U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
std::string normaliseWhitespace(std::string_view line);

LineKeys makeLineKeys(const SideText& side, bool ignoreWhitespace);

}  // namespace velmaris
