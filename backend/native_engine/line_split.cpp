#include "line_split.h"

#include <cstdint>
#include <cstring>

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
    count += static_cast<std::size_t>(__builtin_popcountll(zeros));
  }
  for (; i < text.size(); ++i) count += text[i] == c;
  return count;
}

}  // namespace

SideText splitLines(TextBuffer buffer) {
  SideText side;
  const std::string_view text = buffer.view();
  const std::size_t n = text.size();
  std::size_t pos = 0;
  if (n >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) pos = 3;
  side.prefixLength_ = pos;
  auto& entries = side.entries_;
  // Log-like text averages well above 32 bytes a line; reserving that much
  // spares most of the growth copies without overcommitting short-line files.
  entries.reserve(n / 32 + 2);
  bool sawLf = false, sawCrlf = false, sawLoneCr = false;
  const std::size_t first = pos;
  // Nearly every file ends its lines with "\n" or "\r\n" alone: one scan for
  // "\n" finds them, and a count of "\r" afterwards proves there was no lone CR.
  std::size_t crlfCount = 0;
  while (pos < n) {
    const std::size_t lf = find(text, '\n', pos);
    if (lf == n) {
      entries.push_back(std::uint64_t{pos} << 2);
      break;
    }
    const bool crlf = lf > pos && text[lf - 1] == '\r';
    crlfCount += crlf;
    entries.push_back(std::uint64_t{pos} << 2 | (crlf ? 2u : 1u));
    pos = lf + 1;
  }
  if (countByte(text.substr(first), '\r') == crlfCount) {
    sawCrlf = crlfCount > 0;
    sawLf = entries.size() > crlfCount + (entries.empty() || (entries.back() & 3) != 0 ? 0 : 1);
  } else {
    entries.clear();
    pos = first;
    // Both scans advance monotonically, so text with many lone CRs stays linear.
    std::size_t nextLf = find(text, '\n', pos);
    std::size_t nextCr = find(text, '\r', pos);
    while (pos < n) {
      if (nextLf < pos) nextLf = find(text, '\n', pos);
      if (nextCr < pos) nextCr = find(text, '\r', pos);
      if (nextCr < nextLf) {
        const bool crlf = nextCr + 1 == nextLf && nextLf < n;
        entries.push_back(std::uint64_t{pos} << 2 | (crlf ? 2u : 1u));
        (crlf ? sawCrlf : sawLoneCr) = true;
        pos = nextCr + (crlf ? 2 : 1);
      } else if (nextLf < n) {
        entries.push_back(std::uint64_t{pos} << 2 | 1u);
        sawLf = true;
        pos = nextLf + 1;
      } else {
        entries.push_back(std::uint64_t{pos} << 2);
        pos = n;
      }
    }
  }
  if (!entries.empty()) {
    side.endsWithTerminator_ = (entries.back() & 3) != 0;
    entries.push_back(std::uint64_t{n} << 2);
  }
  if (sawLoneCr || (sawLf && sawCrlf)) {
    side.lineEnding_ = LineEnding::Mixed;
  } else if (sawCrlf) {
    side.lineEnding_ = LineEnding::Crlf;
  } else if (sawLf) {
    side.lineEnding_ = LineEnding::Lf;
  } else {
    side.lineEnding_ = LineEnding::None;
  }
  side.text_ = std::move(buffer);
  return side;
}

}  // namespace velmaris
