#pragma once
// A decoded text cut into lines. Lines are ranges into the text, never copies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_buffer.h"

namespace velmaris {

enum class LineEnding : std::uint8_t { Lf = 0, Crlf = 1, Mixed = 2, None = 3 };

std::string_view lineEndingName(LineEnding kind);

// One side of a comparison. Each line costs one 64-bit entry: its start
// offset shifted left by two, with the terminator's length (0, 1 or 2) in the
// low bits. One extra entry at the end holds the text's end.
class SideText {
 public:
  SideText() = default;

  std::string_view text() const { return text_.view(); }
  std::size_t lineCount() const { return entries_.empty() ? 0 : entries_.size() - 1; }
  // The line without its terminator.
  std::string_view line(std::size_t i) const {
    const std::uint64_t start = entries_[i] >> 2, next = entries_[i + 1] >> 2;
    return text_.view().substr(start, next - start - terminatorLength(i));
  }
  // The line with its terminator, exactly as it stands in the text.
  std::string_view rawLine(std::size_t i) const {
    const std::uint64_t start = entries_[i] >> 2, next = entries_[i + 1] >> 2;
    return text_.view().substr(start, next - start);
  }
  unsigned terminatorLength(std::size_t i) const { return static_cast<unsigned>(entries_[i] & 3); }
  bool endsWithTerminator() const { return endsWithTerminator_; }
  LineEnding lineEnding() const { return lineEnding_; }
  // A text that has lines but no terminator after the last one.
  bool noNewlineAtEof() const { return lineCount() > 0 && !endsWithTerminator_; }
  // Bytes skipped before the first line (a UTF-8 byte-order mark).
  std::size_t prefixLength() const { return prefixLength_; }

 private:
  friend SideText splitLines(TextBuffer text);
  TextBuffer text_;
  std::vector<std::uint64_t> entries_;
  std::size_t prefixLength_ = 0;
  bool endsWithTerminator_ = false;
  LineEnding lineEnding_ = LineEnding::None;
};

// Skips a leading UTF-8 byte-order mark; "\n", "\r\n" and a lone "\r" each end
// a line, and a final unterminated piece is a line of its own.
SideText splitLines(TextBuffer text);
inline SideText splitLines(std::string text) { return splitLines(TextBuffer(std::move(text))); }

}  // namespace velmaris
