/*
 * Turns a minisign key and a signature, each given as file text or as its Base64, into fixed-size
 * structs, then checks a package against them. Both parsers take the same path: fileText restores
 * the file, linesOf splits it and fromBase64 decodes the payload lines, with sizes and tags
 * checked before bytes are copied out. The verifier holds a running hash that update extends and
 * finish closes, so finish must follow the last chunk.
 */
#include "minisign_verify.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmaris::updater {
namespace {

constexpr std::string_view kInvalidKey = "更新の公開鍵が正しくありません";
constexpr std::string_view kUnreadableSignature = "更新パッケージの署名を読み取れませんでした";
constexpr std::string_view kUnsupportedSignature = "更新パッケージの署名の形式に対応していません";
constexpr std::string_view kOtherKey = "更新パッケージの署名は別の鍵で作成されています";
constexpr std::string_view kBadSignature = "更新パッケージの署名を検証できませんでした";
constexpr std::string_view kBadComment = "更新パッケージの署名の信頼済みコメントが改ざんされています";

// Tag of a public key. On a signature the same tag marks the form refused here, and it differs
// from the accepted one only in the case of its second letter.
constexpr std::string_view kEd25519 = "Ed";
// Signatures over the BLAKE2b-512 hash of the file; the only form signed by current tools.
constexpr std::string_view kEd25519Prehashed = "ED";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
constexpr std::size_t kPrehashBytes = 64;
/** A signature file is four short lines; anything longer is not one. */
constexpr std::size_t kMaxSignatureText = 4096;

void ensureSodium() {
  // Idempotent and safe from any thread; fails only where the system offers no random source.
  if (sodium_init() < 0) return;
}

// Gives nothing when the text is malformed. Spaces and line ends are skipped, and because no end
// pointer is passed, trailing characters that are not Base64 are an error. Empty text decodes to
// an empty vector, so callers must check the size.
std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
  ensureSodium();
  // Four characters decode to at most three bytes, so the text's own size is always enough room.
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines are views, so the string behind text must outlive them. "a\r\nb\n" gives "a" and "b":
// the final line end adds no empty line, while empty lines in between are kept.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

/** The file's text: as given when it already reads as a minisign file, else decoded from Base64. */
std::optional<std::string> fileText(std::string_view given) {
  if (given.starts_with("untrusted comment:")) return std::string(given);
  const auto decoded = fromBase64(given);
  if (!decoded) return std::nullopt;
  return std::string(decoded->begin(), decoded->end());
}

}  // namespace

Result<MinisignPublicKey> parsePublicKey(std::string_view configured) {
  const auto text = fileText(configured);
  if (!text) return Failure{std::string(kInvalidKey)};
  const auto lines = linesOf(*text);
  if (lines.size() < 2) return Failure{std::string(kInvalidKey)};
  const auto bytes = fromBase64(lines[1]);
  // 2 tag bytes + 8 id bytes + 32 key bytes = 42. The size is tested before the tag, so the tag is
  // not read from a shorter buffer.
  if (!bytes || bytes->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
      std::string_view(reinterpret_cast<const char*>(bytes->data()), 2) != kEd25519) {
    return Failure{std::string(kInvalidKey)};
  }
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, kKeyIdBytes, key.keyId.begin());
  std::copy_n(bytes->begin() + 2 + kKeyIdBytes, key.key.size(), key.key.begin());
  return key;
}

Result<MinisignSignature> parseSignature(std::string_view given) {
  // Doubled because Base64 lengthens the text by a third: 4096 bytes become 5464 characters, which
  // still fit in 8192.
  if (given.size() > kMaxSignatureText * 2) return Failure{std::string(kUnreadableSignature)};
  const auto text = fileText(given);
  if (!text) return Failure{std::string(kUnreadableSignature)};
  const auto lines = linesOf(*text);
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedCommentPrefix)) return Failure{std::string(kUnreadableSignature)};
  const auto bytes = fromBase64(lines[1]);
  const auto global = fromBase64(lines[3]);
  // The first payload is 2 + 8 + 64 = 74 bytes; the second is a bare 64-byte signature.
  if (!bytes || bytes->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) {
    return Failure{std::string(kUnreadableSignature)};
  }
  const std::string_view algorithm(reinterpret_cast<const char*>(bytes->data()), 2);
  if (algorithm != kEd25519Prehashed) {
    return Failure{std::string(algorithm == kEd25519 ? kUnsupportedSignature : kUnreadableSignature)};
  }
  MinisignSignature signature;
  std::copy_n(bytes->begin() + 2, kKeyIdBytes, signature.keyId.begin());
  std::copy_n(bytes->begin() + 2 + kKeyIdBytes, crypto_sign_BYTES, signature.signature.begin());
  // Must stay byte for byte as in the file, because finish rebuilds the signed data from it.
  signature.trustedComment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  std::copy(global->begin(), global->end(), signature.globalSignature.begin());
  return signature;
}

PackageVerifier::PackageVerifier(MinisignPublicKey key, MinisignSignature signature)
    : key_(key), signature_(std::move(signature)) {
  ensureSodium();
  // No key is passed, so this is a plain hash. The output length must equal the one finish asks
  // for, since BLAKE2b mixes it into the initial state.
  crypto_generichash_init(&state_, nullptr, 0, kPrehashBytes);
}

void PackageVerifier::update(std::span<const unsigned char> bytes) {
  crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

Status PackageVerifier::finish() {
  // A foreign key gets its own message here. Neither signature covers the id, so a match proves
  // nothing and the checks below still decide.
  if (signature_.keyId != key_.keyId) return Failure{std::string(kOtherKey)};
  std::array<unsigned char, kPrehashBytes> hash{};
  crypto_generichash_final(&state_, hash.data(), hash.size());
  if (crypto_sign_verify_detached(signature_.signature.data(), hash.data(), hash.size(), key_.key.data()) != 0) {
    return Failure{std::string(kBadSignature)};
  }
  // The trusted comment is signed together with the signature, so that it cannot be swapped.
  std::vector<unsigned char> signed_comment(signature_.signature.begin(), signature_.signature.end());
  signed_comment.insert(signed_comment.end(), signature_.trustedComment.begin(), signature_.trustedComment.end());
  if (crypto_sign_verify_detached(signature_.globalSignature.data(), signed_comment.data(), signed_comment.size(),
                                  key_.key.data()) != 0) {
    return Failure{std::string(kBadComment)};
  }
  return success();
}

}  // namespace velmaris::updater
