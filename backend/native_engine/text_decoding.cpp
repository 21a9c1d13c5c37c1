#include "text_decoding.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "parallel_ranges.h"

namespace velmaris {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

inline std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Length of the valid sequence starting at i, or 0 with `subpart` set to the
// number of bytes (at least 1) that form the maximal invalid subpart.
inline std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& subpart) {
  const std::uint8_t lead = byteAt(s, i);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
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

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  const std::size_t units = (bytes.size() - 2) / 2;  // a trailing odd byte is ignored
  out.reserve(units * 3 / 2 + 16);
  auto unitAt = [&](std::size_t k) -> std::uint32_t {
    const std::uint8_t a = byteAt(bytes, 2 + 2 * k), b = byteAt(bytes, 3 + 2 * k);
    return bigEndian ? (std::uint32_t{a} << 8 | b) : (std::uint32_t{b} << 8 | a);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unitAt(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const std::uint32_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      out += kReplacement;
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

bool hasUtf16Mark(std::string_view bytes) {
  return bytes.size() >= 2 && ((byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xFE) ||
                               (byteAt(bytes, 0) == 0xFE && byteAt(bytes, 1) == 0xFF));
}

}  // namespace

bool looksBinary(std::string_view bytes) {
  if (hasUtf16Mark(bytes)) return false;
  const std::size_t probe = bytes.size() < kBinaryProbeBytes ? bytes.size() : kBinaryProbeBytes;
  return probe > 0 && std::memchr(bytes.data(), 0, probe) != nullptr;
}

std::size_t firstInvalidUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Most text is ASCII: skip it eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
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

TextBuffer decodeText(TextBuffer&& bytes) {
  const std::string_view view = bytes.view();
  if (hasUtf16Mark(view)) return TextBuffer(decodeUtf16(view, byteAt(view, 0) == 0xFE));
  // A '\n' never sits inside a UTF-8 sequence, so pieces cut after one are
  // checked on their own, one per thread.
  const std::vector<std::size_t> cuts = cutAfterNewlines(view, passParts(view.size()));
  std::atomic<bool> valid{true};
  runParts(cuts.size() - 1, [&](std::size_t k) {
    const std::string_view piece = view.substr(cuts[k], cuts[k + 1] - cuts[k]);
    if (firstInvalidUtf8(piece) != piece.size()) valid.store(false);
  });
  if (valid.load()) return std::move(bytes);
  return TextBuffer(repairUtf8(view));
}

std::string decodeText(std::string_view bytes) { return std::string(decodeText(TextBuffer(std::string(bytes))).view()); }

}  // namespace velmaris
