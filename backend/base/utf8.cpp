/*
 * Judges UTF-8 one sequence at a time through sequenceAt, which the three public functions share.
 * The scan adds a fast path for ASCII, the decoder turns accepted bytes into a code point, and the
 * repair alternates between copying a valid run and replacing one invalid subpart.
 */
#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace velmaris {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

inline std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Length of the valid sequence starting at i, or 0 with `subpart` set to the
// number of bytes (at least 1) that form the maximal invalid subpart.
inline std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& subpart) {
  // The caller must ensure i < s.size().
  const std::uint8_t lead = byteAt(s, i);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // After E0, a second byte below A0 would encode a value under U+0800, which has a shorter
    // form.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    subpart = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      // The k bytes before the failure form the subpart: for E3 80 41 the check fails at k = 2,
      // and 41 is left to be read afresh.
      subpart = k;
      return 0;
    }
    const std::uint8_t b = byteAt(s, i + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) {
      subpart = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::size_t firstInvalidUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Most text is ASCII: skip it eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      // Any byte of 0x80 or more has its top bit set, whatever the byte order.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    if (byteAt(s, i) < 0x80) {
      ++i;
      continue;
    }
    std::size_t subpart = 0;
    const std::size_t len = sequenceAt(s, i, subpart);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
  std::size_t subpart = 0;
  const std::size_t length = sequenceAt(s, i, subpart);
  if (length == 0) return std::nullopt;
  const std::uint8_t lead = byteAt(s, i);
  // Strips the length marker from the lead: for E3 80 80 the mask is 0x7F >> 3 = 0x0F, leaving 3,
  // and two shifts by six give 0x3000.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byteAt(s, i + k) & 0x3F);
  i += length;
  return c;
}

std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  std::size_t i = 0;
  while (i < s.size()) {
    // The scan's result is relative to the substring, hence the added i.
    const std::size_t bad = i + firstInvalidUtf8(s.substr(i));
    out.append(s.data() + i, bad - i);
    if (bad >= s.size()) break;
    std::size_t subpart = 1;
    sequenceAt(s, bad, subpart);
    out += kReplacement;
    i = bad + subpart;
  }
  return out;
}

}  // namespace velmaris
