/*
 * Builds an identifier by filling 16 bytes from the kernel's random source, stamping the UUID
 * version and variant bits, and writing them in hex after the prefix.
 */
#include "ids.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace velmaris {

std::string makeId(std::string_view prefix) {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom can be interrupted or return fewer bytes than asked for, so each pass resumes at the
  // filled offset.
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("乱数を取得できませんでした");
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(prefix);
  id += '-';
  for (auto b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0x0f];
  }
  return id;
}

}  // namespace velmaris
