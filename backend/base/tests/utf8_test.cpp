// Validation and code points of UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf8.h"

namespace velmaris {
namespace {

// The invalid cases cover each reason for refusal: a value encoded too long, a surrogate, a value
// out of range, a sequence cut short, and a continuation byte without a lead.
TEST(Utf8, NextCodePointDecodesValidSequencesOnly) {
  struct Case {
    const char* why;
    std::string bytes;
    std::optional<char32_t> code;
  };
  const Case cases[] = {
      {"ASCII", "a", U'a'},
      {"two bytes", "\xC3\xA9", U'\u00E9'},
      {"three bytes", "\xE3\x80\x80", U'\u3000'},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600'},
      {"overlong", "\xC0\xAF", std::nullopt},
      {"surrogate", "\xED\xA0\x80", std::nullopt},
      {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"truncated", "\xE3\x80", std::nullopt},
      {"stray continuation", "\x80", std::nullopt},
  };
  for (const auto& c : cases) {
    std::size_t at = 0;
    EXPECT_EQ(nextCodePoint(c.bytes, at), c.code) << c.why;
    // A failed decode must leave the offset where it was.
    EXPECT_EQ(at, c.code ? c.bytes.size() : 0u) << c.why;
  }
}

TEST(Utf8, ValidAsciiAcrossWordBoundaries) {
  std::string text(1000, 'a');
  // 517 is 64 * 8 + 5, so the bad byte lies inside a word and not at its start.
  text[517] = '\x80';
  EXPECT_EQ(firstInvalidUtf8(text), 517u);
}

}  // namespace
}  // namespace velmaris
