#pragma once
// Checking an update package against the built-in minisign public key. The package is hashed
// as it streams past, so a large download is never held in memory for the check.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "base/result.h"

namespace velmaris::updater {

inline constexpr std::size_t kKeyIdBytes = 8;

struct MinisignPublicKey {
  std::array<unsigned char, kKeyIdBytes> keyId{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct MinisignSignature {
  std::array<unsigned char, kKeyIdBytes> keyId{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trustedComment;
  std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
};

/** The configured key: the Base64 of the two-line public-key file, or that file's text itself. */
Result<MinisignPublicKey> parsePublicKey(std::string_view configured);

/** A signature file: the Base64 of the four-line file as manifests carry it, or its text. */
Result<MinisignSignature> parseSignature(std::string_view text);

/** Feeds the package through BLAKE2b-512, then checks the signature and its trusted comment. */
class PackageVerifier {
 public:
  PackageVerifier(MinisignPublicKey key, MinisignSignature signature);
  void update(std::span<const unsigned char> bytes);
  /** Call once, after the last byte. */
  Status finish();

 private:
  MinisignPublicKey key_;
  MinisignSignature signature_;
  crypto_generichash_state state_{};
};

}  // namespace velmaris::updater
