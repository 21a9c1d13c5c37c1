#pragma once
// Checking and repairing UTF-8, for file text, names and process output alike.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmaris {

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
