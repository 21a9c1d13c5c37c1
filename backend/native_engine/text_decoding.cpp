/*
 * Tells binary content from text and turns file bytes into UTF-8. Both tests begin with the
 * two-byte UTF-16 mark: looksBinary answers false on it before searching for a NUL, and decodeText
 * reads the byte order from it. Without a mark, the bytes are checked as UTF-8 in pieces; if all
 * pass, the buffer itself is handed back, and one bad piece sends the whole view through
 * repairUtf8.
 */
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
  // Needs at least two bytes or the subtraction wraps around; hasUtf16Mark has established that
  // before the call.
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
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    // A half without its partner becomes one U+FFFD and the unit after it is still decoded on its
    // own, so D800 0041 yields U+FFFD and then 'A'.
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

TextBuffer decodeText(TextBuffer&& bytes) {
  const std::string_view view = bytes.view();
  if (hasUtf16Mark(view)) return TextBuffer(decodeUtf16(view, byteAt(view, 0) == 0xFE));
  // A '\n' never sits inside a UTF-8 sequence, so pieces cut after one are
  // checked on their own, one per thread.
  const std::vector<std::size_t> cuts = cutAfterNewlines(view, passParts(view.size()));
  // Threads only ever clear the flag, so the order in which they finish does not matter.
  std::atomic<bool> valid{true};
  runParts(cuts.size() - 1, [&](std::size_t k) {
    const std::string_view piece = view.substr(cuts[k], cuts[k + 1] - cuts[k]);
    if (firstInvalidUtf8(piece) != piece.size()) valid.store(false);
  });
  if (valid.load()) return std::move(bytes);
  // The view still points into bytes here, as nothing has been moved from it on this path.
  return TextBuffer(repairUtf8(view));
}

std::string decodeText(std::string_view bytes) { return std::string(decodeText(TextBuffer(std::string(bytes))).view()); }

}  // namespace velmaris
