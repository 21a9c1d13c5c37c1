#include "line_split.h"

#include "parallel_ranges.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace velmaris {

std::string_view lineEndingName(LineEnding kind) {
  switch (kind) {
    case LineEnding::Lf: return "lf";
    case LineEnding::Crlf: return "crlf";
    case LineEnding::Mixed: return "mixed";
    case LineEnding::None: return "none";
  }
  return "none";
}

namespace {

inline std::size_t find(std::string_view text, char c, std::size_t from) {
  if (from >= text.size()) return text.size();
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Occurrences of one byte, eight bytes at a time.
std::size_t countByte(std::string_view text, char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  std::size_t count = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t x = word ^ pattern;  // matching bytes become zero
    // High bit set exactly in the zero bytes of x.
    const std::uint64_t zeros = ~(((x & kLow7) + kLow7) | x | kLow7);
    // Gathers the high bits into the top byte; a multiply, not a popcount,
    // which without a -m flag is a library call.
    count += static_cast<std::size_t>(((zeros >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < text.size(); ++i) count += text[i] == c;
  return count;
}

// Lines of [begin, end) ended by "\n", taking a "\r" just before it as part of
// the terminator; a piece without a final "\n" ends in an unterminated line.
// Writes each line's start from `out` on; answers the number of "\r\n" ends.
template <class Offset>
std::size_t scanLineFeeds(std::string_view text, std::size_t begin, std::size_t end, Offset* out) {
  const std::string_view piece = text.substr(0, end);
  std::size_t pos = begin, crlfCount = 0;
  while (pos < end) {
    const std::size_t lf = find(piece, '\n', pos);
    *out++ = static_cast<Offset>(pos);
    if (lf == end) break;
    crlfCount += lf > pos && text[lf - 1] == '\r';
    pos = lf + 1;
  }
  return crlfCount;
}

struct Endings {
  bool lf = false, crlf = false, loneCr = false;
};

// The line starts of text[first, n) and the kinds of terminator seen.
template <class Offset>
Endings splitInto(std::string_view text, std::size_t first, std::vector<Offset>& entries) {
  const std::size_t n = text.size();
  Endings seen;
  // Nearly every file ends its lines with "\n" or "\r\n" alone: one scan for
  // "\n" finds them, and a count of "\r" afterwards proves there was no lone CR.
  // Large texts are scanned in pieces that end after a "\n", one per thread.
  // First the lines of each piece are counted, so that the entries are
  // allocated once at their exact size and each piece writes its own share.
  const std::string_view body = text.substr(first);
  const std::vector<std::size_t> cuts = cutAfterNewlines(body, passParts(body.size()));
  const std::size_t parts = cuts.size() - 1;
  std::vector<std::size_t> lines(parts), crs(parts), crlfs(parts);
  runParts(parts, [&](std::size_t k) {
    const std::string_view piece = body.substr(cuts[k], cuts[k + 1] - cuts[k]);
    lines[k] = countByte(piece, '\n') + (!piece.empty() && piece.back() != '\n' ? 1 : 0);
    crs[k] = countByte(piece, '\r');
  });
  std::vector<std::size_t> offsets(parts + 1, 0);
  for (std::size_t k = 0; k < parts; ++k) offsets[k + 1] = offsets[k] + lines[k];
  // One more for the text's end.
  entries.reserve(offsets[parts] + 1);
  entries.resize(offsets[parts]);
  runParts(parts, [&](std::size_t k) {
    crlfs[k] = scanLineFeeds(text, first + cuts[k], first + cuts[k + 1], entries.data() + offsets[k]);
  });
  std::size_t crlfCount = 0, crCount = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    crlfCount += crlfs[k];
    crCount += crs[k];
  }
  if (crCount == crlfCount) {
    const bool finalPiece = !entries.empty() && text.back() != '\n';
    seen.crlf = crlfCount > 0;
    seen.lf = entries.size() > crlfCount + (finalPiece ? 1 : 0);
    return seen;
  }
  entries.clear();
  std::size_t pos = first;
  // Both scans advance monotonically, so text with many lone CRs stays linear.
  std::size_t nextLf = find(text, '\n', pos);
  std::size_t nextCr = find(text, '\r', pos);
  while (pos < n) {
    if (nextLf < pos) nextLf = find(text, '\n', pos);
    if (nextCr < pos) nextCr = find(text, '\r', pos);
    entries.push_back(static_cast<Offset>(pos));
    if (nextCr < nextLf) {
      const bool crlf = nextCr + 1 == nextLf && nextLf < n;
      (crlf ? seen.crlf : seen.loneCr) = true;
      pos = nextCr + (crlf ? 2 : 1);
    } else if (nextLf < n) {
      seen.lf = true;
      pos = nextLf + 1;
    } else {
      pos = n;
    }
  }
  return seen;
}

}  // namespace

SideText splitLines(TextBuffer buffer) {
  SideText side;
  const std::string_view text = buffer.view();
  const std::size_t n = text.size();
  std::size_t first = 0;
  if (n >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) first = 3;
  side.prefixLength_ = first;
  side.wide_ = n > std::numeric_limits<std::uint32_t>::max();
  const Endings seen = side.wide_ ? splitInto(text, first, side.wideStarts_) : splitInto(text, first, side.starts_);
  const bool anyLine = side.wide_ ? !side.wideStarts_.empty() : !side.starts_.empty();
  if (anyLine) {
    side.endsWithTerminator_ = text.back() == '\n' || text.back() == '\r';
    if (side.wide_) {
      side.wideStarts_.push_back(n);
    } else {
      side.starts_.push_back(static_cast<std::uint32_t>(n));
    }
  }
  if (seen.loneCr || (seen.lf && seen.crlf)) {
    side.lineEnding_ = LineEnding::Mixed;
  } else if (seen.crlf) {
    side.lineEnding_ = LineEnding::Crlf;
  } else if (seen.lf) {
    side.lineEnding_ = LineEnding::Lf;
  } else {
    side.lineEnding_ = LineEnding::None;
  }
  side.text_ = std::move(buffer);
  return side;
}

}  // namespace velmaris
