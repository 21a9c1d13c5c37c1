#pragma once
// Bytes of a file to UTF-8 text: the binary test and the decoders.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "text_buffer.h"

namespace velmaris {

// Only this much of a file's head is searched for a NUL byte.
inline constexpr std::size_t kBinaryProbeBytes = 8192;

// A NUL within the first kBinaryProbeBytes marks binary content, unless the
// file starts with a UTF-16 byte-order mark (UTF-16 text is full of NULs).
bool looksBinary(std::string_view bytes);

// UTF-16 with a mark (FF FE little-endian, FE FF big-endian) is decoded with
// the mark dropped; anything else is taken as UTF-8. Invalid input becomes
// U+FFFD, so the result is always valid UTF-8. Valid UTF-8 is moved, not copied.
TextBuffer decodeText(TextBuffer&& bytes);
std::string decodeText(std::string_view bytes);

}  // namespace velmaris
