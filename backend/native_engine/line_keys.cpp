#include "line_keys.h"

#include <cstdint>
#include <utility>


namespace velmaris {
namespace {

// Byte length of the whitespace character at p, or 0.
inline std::size_t whitespaceAt(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0xC2) return 0;
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (c == 0xC2) return left >= 2 && p[1] == 0xA0 ? 2 : 0;
  if (left < 3) return 0;
  const unsigned char b = p[1], d = p[2];
  switch (c) {
    case 0xE1: return b == 0x9A && d == 0x80 ? 3 : 0;  // U+1680
    case 0xE2:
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
  result.views.resize(n);
  // Changed keys are written one after another; their views are made once the
  // buffer has stopped moving.
  std::vector<std::pair<std::size_t, std::size_t>> placed;  // (line, offset into normalised)
  std::string scratch;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view line = side.line(i);
    scratch.clear();
    appendNormalised(line, scratch);
    if (scratch == line) {
      result.views[i] = line;
    } else {
      placed.emplace_back(i, result.normalised.size());
      result.normalised.insert(result.normalised.end(), scratch.begin(), scratch.end());
    }
  }
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const std::size_t begin = placed[k].second;
    const std::size_t end = k + 1 < placed.size() ? placed[k + 1].second : result.normalised.size();
    result.views[placed[k].first] = std::string_view(result.normalised.data() + begin, end - begin);
  }
  result.keys = line_diff::KeySequence(result.views);
  return result;
}

}  // namespace velmaris
