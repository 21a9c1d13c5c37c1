// Decoding, binary test, line splitting and whitespace keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "native_engine/line_keys.h"
#include "native_engine/line_split.h"
#include "native_engine/text_decoding.h"

namespace velmaris {
namespace {

using namespace std::string_literals;

// Works on code units, not characters: a character above U+FFFF is written as its two surrogates,
// and a lone surrogate passes through unchanged. The tests for broken pairs need that.
std::string utf16le(std::u16string_view text, bool mark = true) {
  std::string out = mark ? "\xFF\xFE"s : ""s;
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string utf16be(std::u16string_view text) {
  std::string out = "\xFE\xFF"s;
  for (char16_t u : text) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  return out;
}

TEST(TextDecoding, Cases) {
  struct Case {
    const char* why;
    std::string bytes;
    std::string text;
  };
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  // One replacement stands for each longest piece that could still begin a valid sequence. E3 81
  // is such a piece and gives one; in E0 80 the 80 may not follow E0, so each byte gives its own.
  // In UTF-16 a surrogate without its partner gives one, while a final odd byte is dropped without
  // a replacement.
  const std::vector<Case> cases = {
      {"valid UTF-8 is kept", "a\xE3\x81\x82z", "a\xE3\x81\x82z"},
      {"UTF-16LE with mark", utf16le(u"日本\n"), "日本\n"},
      {"UTF-16BE with mark", utf16be(u"日本\n"), "日本\n"},
      {"odd trailing byte ignored", utf16le(u"ab") + "\x41", "ab"},
      {"surrogate pair", utf16le(u"\U0001F600"), "\xF0\x9F\x98\x80"},
      {"lone high surrogate", utf16le(std::u16string(1, u'\xD83D') + u"x"), fffd + "x"},
      {"lone low surrogate", utf16le(std::u16string(1, u'\xDE00')), fffd},
      {"high surrogate at end", utf16le(std::u16string(1, u'\xD83D')), fffd},
      {"mark only", "\xFF\xFE", ""},
      {"stray continuation", "a\x80z", "a" + fffd + "z"},
      {"truncated 3-byte sequence is one subpart", "\xE3\x81z", fffd + "z"},
      {"overlong E0 80: two subparts", "\xE0\x80", fffd + fffd},
      {"surrogate in UTF-8: three subparts", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"C0 lead", "\xC0\xAF", fffd + fffd},
      {"truncated 4-byte at end", "ok\xF0\x9F\x98", "ok" + fffd},
      {"FF byte", "\xFF", fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeText(std::string(c.bytes)), c.text) << c.why;
    // firstInvalidUtf8 returns the text's size when it finds nothing wrong, so this demands that
    // the output is valid UTF-8 for every input above.
    EXPECT_EQ(firstInvalidUtf8(decodeText(std::string(c.bytes))), decodeText(std::string(c.bytes)).size()) << c.why;
  }
}

TEST(BinaryTest, NulWithinTheProbeOnly) {
  // The probe covers the first 8192 bytes, so index 8191 is the last one in which a NUL counts.
  std::string at8191(9000, 'a'), at8192(9000, 'a');
  at8191[8191] = '\0';
  at8192[8192] = '\0';
  EXPECT_TRUE(looksBinary(at8191));
  EXPECT_FALSE(looksBinary(at8192));
  // The s suffix keeps the NUL. As a plain literal the text would end at it and arrive empty.
  EXPECT_TRUE(looksBinary("\0"s));
  EXPECT_FALSE(looksBinary(""));
  // In UTF-16 every ASCII letter brings a zero byte, so the byte order mark has to be recognised
  // before NUL bytes are looked for.
  EXPECT_FALSE(looksBinary(utf16le(u"abc")));
  EXPECT_FALSE(looksBinary(utf16be(u"abc")));
  EXPECT_TRUE(looksBinary("\xFF"s + "\0"s));  // half a mark is no mark
}

// The lines are given without their terminators. The last field tells "a" from "a\n", which have
// the same lines.
struct SplitCase {
  const char* why;
  std::string text;
  std::vector<std::string> lines;
  LineEnding ending;
  bool endsWithTerminator;
};

TEST(LineSplit, Cases) {
  // A lone CR ends a line but has no ending kind of its own, so it makes the text Mixed. CR LF is
  // taken as a pair first: CR CR LF is a lone CR and then a CRLF, giving two empty lines, while LF
  // CR is two separate breaks. A final break opens no further line.
  const std::vector<SplitCase> cases = {
      {"empty", "", {}, LineEnding::None, false},
      {"crlf without final", "a\r\nb", {"a", "b"}, LineEnding::Crlf, false},
      {"lone CR makes mixed", "a\rb\n", {"a", "b"}, LineEnding::Mixed, true},
      {"LF and CRLF make mixed", "a\nb\r\n", {"a", "b"}, LineEnding::Mixed, true},
      {"only LF", "a\n\nb\n", {"a", "", "b"}, LineEnding::Lf, true},
      {"single line", "abc", {"abc"}, LineEnding::None, false},
      {"only line breaks", "\n\n\n", {"", "", ""}, LineEnding::Lf, true},
      {"CR CR LF", "\r\r\n", {"", ""}, LineEnding::Mixed, true},
      {"trailing CR", "a\r", {"a"}, LineEnding::Mixed, true},
      {"BOM skipped", "\xEF\xBB\xBFx\ny", {"x", "y"}, LineEnding::Lf, false},
      {"BOM only", "\xEF\xBB\xBF", {}, LineEnding::None, false},
      {"LF CR", "\n\r", {"", ""}, LineEnding::Mixed, true},
  };
  for (const auto& c : cases) {
    const SideText side = splitLines(c.text);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < side.lineCount(); ++i) lines.emplace_back(side.line(i));
    EXPECT_EQ(lines, c.lines) << c.why;
    EXPECT_EQ(side.lineEnding(), c.ending) << c.why;
    EXPECT_EQ(side.endsWithTerminator(), c.endsWithTerminator) << c.why;
    // The raw lines and the skipped prefix put the text back together.
    std::string rebuilt = c.text.substr(0, side.prefixLength());
    // rawLine includes the terminator, so a byte lost or counted twice between two lines shows up
    // here even if the line texts are right.
    for (std::size_t i = 0; i < side.lineCount(); ++i) rebuilt += side.rawLine(i);
    EXPECT_EQ(rebuilt, c.text) << c.why;
  }
}

// The plain byte-by-byte reading of the line rules, to check the fast paths.
std::vector<std::pair<std::string, unsigned>> referenceLines(const std::string& text) {
  std::vector<std::pair<std::string, unsigned>> lines;
  // rfind limited to position 0 tests only the beginning of the text. The three mark bytes belong
  // to no line.
  std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      const unsigned length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      lines.emplace_back(text.substr(start, i - start), length);
      // Steps over the LF of a pair so it does not end a second, empty line. In "a\r\nb" the break
      // is at 1 with length 2, so i becomes 2 and the next line starts at 3.
      i += length - 1;
      start = i + 1;
    }
  }
  // Text after the last break is a line with terminator length 0. If the text ends in a break,
  // start equals the size and nothing is added.
  if (start < text.size()) lines.emplace_back(text.substr(start), 0);
  return lines;
}

TEST(LineSplit, LargeTextsSplitInPiecesMatchTheReference) {
  // Above the size where the scan runs in pieces on several threads.
  struct Case {
    const char* why;
    std::string text;
  };
  std::string lf, crlf, loneCr, mixed;
  // Every seventh line is shorter, so the breaks do not fall at regular distances. The size of lf
  // alone ends the loop, and the others grow along with it.
  for (int i = 0; lf.size() < 20'000'000; ++i) {
    const std::string body = "line " + std::to_string(i) + (i % 7 ? " text" : "");
    lf += body + "\n";
    crlf += body + "\r\n";
    mixed += body + (i % 3 ? "\n" : "\r\n");
  }
  loneCr = mixed + "x\ry";
  const std::vector<Case> cases = {
      {"LF only", lf},
      {"CRLF only, no final newline", crlf + "last"},
      {"LF and CRLF", mixed},
      {"a lone CR near the end", loneCr},
      {"BOM and a CR just before a cut", "\xEF\xBB\xBF" + mixed + "\r"},
  };
  for (const auto& c : cases) {
    const SideText side = splitLines(c.text);
    const auto expected = referenceLines(c.text);
    // ASSERT stops at the first difference; with over a million lines, EXPECT could print as many
    // failures. Equal counts also keep the index below valid on both sides.
    ASSERT_EQ(side.lineCount(), expected.size()) << c.why;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(side.line(i), expected[i].first) << c.why << " line " << i;
      ASSERT_EQ(side.terminatorLength(i), expected[i].second) << c.why << " line " << i;
    }
  }
  EXPECT_EQ(splitLines(lf).lineEnding(), LineEnding::Lf);
  // A CRLF cut between two pieces must still count as one break. Read as a lone CR and an LF it
  // would turn the answer into Mixed.
  EXPECT_EQ(splitLines(crlf).lineEnding(), LineEnding::Crlf);
  EXPECT_EQ(splitLines(mixed).lineEnding(), LineEnding::Mixed);
  EXPECT_EQ(splitLines(loneCr).lineEnding(), LineEnding::Mixed);
}

TEST(TextDecoding, LargeInvalidTextIsRepaired) {
  std::string text(20'000'000, 'a');
  for (std::size_t i = 1000; i < text.size(); i += 1'000'000) text[i] = '\n';
  // Lies clear of the line breaks, the nearest being at 17,001,000, and far enough in that the
  // repair has to work deep inside a large text.
  text[17'000'003] = '\xFF';
  const std::string decoded = decodeText(text);
  // One bad byte becomes three, hence two more. Everything before it keeps its length, so the
  // replacement starts at the same offset.
  EXPECT_EQ(decoded.size(), text.size() + 2);
  EXPECT_EQ(decoded.substr(17'000'003, 3), "\xEF\xBF\xBD");
}

TEST(LineSplit, ManyLoneCarriageReturnsStayLinear) {
  std::string text(2'000'000, '\r');
  text += "\n";
  const SideText side = splitLines(text);
  // The last CR pairs with the LF, leaving 1,999,999 lone ones and one CRLF.
  EXPECT_EQ(side.lineCount(), 2'000'000u);
}

TEST(LineKeys, WhitespaceNormalisation) {
  struct Case {
    const char* why;
    std::string line;
    std::string key;
  };
  // A run of whitespace becomes one space, and at either end of the line it vanishes. Some
  // literals are split before "b" because b is a hex digit and would otherwise be read as part of
  // the \x escape.
  const std::vector<Case> cases = {
      {"inner runs and trailing", "a  b ", "a b"},
      {"no whitespace inside is kept apart", "ab", "ab"},
      {"tabs and leading", "\t a\tb", "a b"},
      {"ideographic space", "a\xE3\x80\x80\xE3\x80\x80" "b", "a b"},
      {"no-break space", "\xC2\xA0x\xC2\xA0", "x"},
      {"U+2000..U+200A", "a\xE2\x80\x8A" "b", "a b"},
      {"U+200B is not whitespace", "a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b"},
      {"BOM char", "\xEF\xBB\xBF" "a", "a"},
      {"U+205F", "a\xE2\x81\x9F" "b", "a b"},
      {"only whitespace", " \t ", ""},
      {"vertical tab and form feed", "a\v\fb", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(normaliseWhitespace(c.line), c.key) << c.why;
}

TEST(LineKeys, LargeSidesAreNormalisedInPiecesInLineOrder) {
  // Large enough to be normalised by several threads.
  std::string text;
  // Every third line needs normalising and the others do not, so built and borrowed keys alternate
  // within each piece.
  for (int i = 0; text.size() < 20 * 1024 * 1024; ++i)
    text += i % 3 == 0 ? "  spaced\t line " + std::to_string(i) + " \n" : "plain line " + std::to_string(i) + "\n";
  const SideText side = splitLines(std::string(text));
  const LineKeys keys = makeLineKeys(side, true);
  ASSERT_EQ(keys.keys.size(), side.lineCount());
  for (std::size_t i = 0; i < side.lineCount(); ++i) {
    const std::string_view key = keys.keys[i];
    ASSERT_EQ(key, normaliseWhitespace(side.line(i))) << i;
    // The same address, not just equal text, shows that an unchanged line is not copied. Such a
    // key is a view into the side's text, so the side must outlive the keys.
    if (i % 3 != 0) ASSERT_EQ(key.data(), side.line(i).data()) << i;
  }
}

TEST(LineKeys, BorrowedUnlessChanged) {
  const SideText side = splitLines("a  b\nplain\n  \nx\n");
  const LineKeys keys = makeLineKeys(side, true);
  ASSERT_EQ(keys.keys.size(), 4u);
  EXPECT_EQ(keys.keys[0], "a b");
  EXPECT_EQ(keys.keys[1], "plain");
  EXPECT_EQ(keys.keys[1].data(), side.line(1).data());
  EXPECT_EQ(keys.keys[2], "");
  EXPECT_EQ(keys.keys[3], "x");
  LineKeys moved = std::move(const_cast<LineKeys&>(keys));
  EXPECT_EQ(moved.keys[0], "a b");
  // Without normalising, each key is the line as it stands and no text has to be stored.
  const LineKeys exact = makeLineKeys(side, false);
  EXPECT_EQ(exact.keys[0], "a  b");
  EXPECT_TRUE(exact.normalised.empty());
}

}  // namespace
}  // namespace velmaris
