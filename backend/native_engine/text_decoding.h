#pragma once
// Bytes of a file to UTF-8 text: the binary test and the decoders.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// Replaces each maximal invalid subpart with U+FFFD (one per subpart, the
// same as the WHATWG decoder).
std::string repairUtf8(std::string_view bytes);

// Offset of the first byte that does not belong to a valid UTF-8 sequence, or
// bytes.size() when all of it is valid.
std::size_t firstInvalidUtf8(std::string_view bytes);

// The code point of the valid UTF-8 sequence at `i`, with `i` moved past it;
// nullopt, with `i` unchanged, when the sequence there is invalid.
std::optional<char32_t> nextCodePoint(std::string_view bytes, std::size_t& i);

}  // namespace velmaris
