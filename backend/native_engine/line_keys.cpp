/*
 * Builds the keys by which the lines of one side are compared, either the lines as they are or
 * with their whitespace normalised. In the second case only lines that normalising changes get a
 * key stored apart; the rest stay marked kInPlace. Pieces of the side are normalised in parallel
 * with numbering local to each piece, then joined in order, and a second parallel pass turns local
 * numbers into global ones.
 */
#include "line_keys.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "parallel_ranges.h"

namespace velmaris {
namespace {

// Keys of their own are numbered in 32 bits, one value short of kInPlace.
constexpr std::size_t kMaxReplaced = line_diff::KeySequence::kInPlace - 1;

// Byte length of the whitespace character at p, or 0.
inline std::size_t whitespaceAt(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) return 1;
  // Other ASCII, continuation bytes and bytes that never start a UTF-8 sequence. Since
  // continuation bytes end here, a caller may step through a longer character byte by byte.
  if (c < 0xC2) return 0;
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (c == 0xC2) return left >= 2 && p[1] == 0xA0 ? 2 : 0;
  if (left < 3) return 0;
  const unsigned char b = p[1], d = p[2];
  switch (c) {
    case 0xE1: return b == 0x9A && d == 0x80 ? 3 : 0;  // U+1680
    case 0xE2:
      // U+2000 to U+200A, U+2028, U+2029 and U+202F.
      if (b == 0x80) return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
      return b == 0x81 && d == 0x9F ? 3 : 0;  // U+205F
    case 0xE3: return b == 0x80 && d == 0x80 ? 3 : 0;  // U+3000
    case 0xEF: return b == 0xBB && d == 0xBF ? 3 : 0;  // U+FEFF
    default: return 0;
  }
}

// Appends the normalised line to out.
void appendNormalised(std::string_view line, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  bool pendingSpace = false, started = false;
  while (p < end) {
    const std::size_t ws = whitespaceAt(p, end);
    if (ws != 0) {
      // The space is written only once another character follows, so leading and trailing runs
      // vanish: "  a \t b " becomes "a b", and a blank line becomes empty.
      pendingSpace = started;
      p += ws;
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    started = true;
    out += static_cast<char>(*p++);
  }
}

}  // namespace

std::string normaliseWhitespace(std::string_view line) {
  std::string out;
  appendNormalised(line, out);
  return out;
}

LineKeys makeLineKeys(const SideText& side, bool ignoreWhitespace) {
  LineKeys result;
  if (!ignoreWhitespace) {
    result.keys = side.lineKeys();
    return result;
  }
  const std::size_t n = side.lineCount();
  // A key of its own costs only where normalising changed the line. Large
  // sides are normalised in pieces, one per thread, joined in line order.
  result.replaced.assign(n, line_diff::KeySequence::kInPlace);
  struct Piece {
    std::vector<char> text;
    std::vector<std::uint64_t> ends;  // of each key in `text`
  };
  // Chosen by bytes, not lines, so parts may exceed n; some ranges are then empty.
  const std::size_t parts = passParts(side.text().size());
  std::vector<Piece> pieces(parts);
  runParts(parts, [&](std::size_t k) {
    Piece& piece = pieces[k];
    std::string scratch;
    for (std::size_t i = n * k / parts, end = n * (k + 1) / parts; i < end; ++i) {
      const std::string_view line = side.line(i);
      scratch.clear();
      appendNormalised(line, scratch);
      if (scratch == line) continue;
      // Numbered within the piece for now.
      result.replaced[i] = static_cast<std::uint32_t>(std::min<std::size_t>(piece.ends.size(), kMaxReplaced));
      piece.text.insert(piece.text.end(), scratch.begin(), scratch.end());
      // A key that normalised to nothing repeats the previous end, giving it length zero.
      piece.ends.push_back(piece.text.size());
    }
  });
  std::size_t keys = 0, bytes = 0;
  for (const Piece& piece : pieces) {
    keys += piece.ends.size();
    bytes += piece.text.size();
  }
  // Also catches a piece whose local numbers were clamped above, so no clamped number gets used.
  if (keys >= kMaxReplaced) throw std::length_error("line keys: too many normalised lines");
  result.normalised.reserve(bytes);
  result.normalisedStarts.reserve(keys + 1);
  // Key j spans starts j to j + 1, hence one entry more than keys.
  result.normalisedStarts.push_back(0);
  std::vector<std::uint32_t> firstKey(parts, 0);
  for (std::size_t k = 0; k < parts; ++k) {
    // Keys joined so far: with pieces of 3 and 2 keys, the second starts at 3 and its local key 1
    // becomes 4.
    firstKey[k] = static_cast<std::uint32_t>(result.normalisedStarts.size() - 1);
    const std::uint64_t base = result.normalised.size();
    result.normalised.insert(result.normalised.end(), pieces[k].text.begin(), pieces[k].text.end());
    for (const std::uint64_t end : pieces[k].ends) result.normalisedStarts.push_back(base + end);
    pieces[k] = Piece{};
  }
  // Must split the lines exactly as the first pass did, so that each number gets its own piece's
  // base.
  runParts(parts, [&](std::size_t k) {
    if (firstKey[k] == 0) return;
    for (std::size_t i = n * k / parts, end = n * (k + 1) / parts; i < end; ++i)
      if (result.replaced[i] != line_diff::KeySequence::kInPlace) result.replaced[i] += firstKey[k];
  });
  // Done last, as further growth of the text could invalidate the pointer.
  result.keys = side.lineKeys().withReplacements(result.replaced, result.normalised.data(), result.normalisedStarts);
  return result;
}

}  // namespace velmaris
