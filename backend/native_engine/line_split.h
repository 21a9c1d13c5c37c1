#pragma once
// A decoded text cut into lines. Lines are ranges into the text, never copies.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line_diff.h"
#include "text_buffer.h"

namespace velmaris {

enum class LineEnding : std::uint8_t { Lf = 0, Crlf = 1, Mixed = 2, None = 3 };

std::string_view lineEndingName(LineEnding kind);

// One side of a comparison. Each line costs one entry, its start offset: 32
// bits wide unless the text is larger than 32 bits can address (decoding can
// make a 2 GiB file larger). The terminator is read from the text. One extra
// entry at the end holds the text's end.
class SideText {
 public:
  SideText() = default;

  std::string_view text() const { return text_.view(); }
  std::size_t lineCount() const {
    const std::size_t entries = wide_ ? wideStarts_.size() : starts_.size();
    return entries == 0 ? 0 : entries - 1;
  }
  // The line without its terminator.
  std::string_view line(std::size_t i) const {
    const std::string_view raw = rawLine(i);
    return raw.substr(0, raw.size() - line_diff::terminatorLength(raw));
  }
  // The line with its terminator, exactly as it stands in the text.
  std::string_view rawLine(std::size_t i) const {
    const std::size_t start = startOf(i);
    return text_.view().substr(start, startOf(i + 1) - start);
  }
  unsigned terminatorLength(std::size_t i) const {
    return static_cast<unsigned>(line_diff::terminatorLength(rawLine(i)));
  }
  // Every line without its terminator, read in place.
  line_diff::KeySequence lineKeys() const {
    return wide_ ? line_diff::KeySequence::lines(text_.data(), std::span<const std::uint64_t>(wideStarts_))
                 : line_diff::KeySequence::lines(text_.data(), std::span<const std::uint32_t>(starts_));
  }
  bool endsWithTerminator() const { return endsWithTerminator_; }
  LineEnding lineEnding() const { return lineEnding_; }
  // A text that has lines but no terminator after the last one.
  bool noNewlineAtEof() const { return lineCount() > 0 && !endsWithTerminator_; }
  // Bytes skipped before the first line (a UTF-8 byte-order mark).
  std::size_t prefixLength() const { return prefixLength_; }

 private:
  friend SideText splitLines(TextBuffer text);
  std::size_t startOf(std::size_t i) const { return wide_ ? wideStarts_[i] : starts_[i]; }
  TextBuffer text_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint64_t> wideStarts_;
  bool wide_ = false;
  std::size_t prefixLength_ = 0;
  bool endsWithTerminator_ = false;
  LineEnding lineEnding_ = LineEnding::None;
};

// Skips a leading UTF-8 byte-order mark; "\n", "\r\n" and a lone "\r" each end
// a line, and a final unterminated piece is a line of its own.
SideText splitLines(TextBuffer text);
inline SideText splitLines(std::string text) { return splitLines(TextBuffer(std::move(text))); }

}  // namespace velmaris
