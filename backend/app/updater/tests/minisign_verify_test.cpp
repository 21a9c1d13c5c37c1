/*
 * Checks key parsing, signature parsing and package verification together, using files written by
 * the minisign command-line tool, which must be installed. The suite makes two key pairs, "a" and
 * "b", and one package; sign produces a signature text on demand, and verify runs the full path
 * from configured key to final status. The cases then alter one input at a time and compare the
 * exact message.
 */
#include "minisign_verify.h"

#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmaris::updater {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::readFile;
using testing::writeFile;

// Keys and signatures made by the minisign tool itself, so that the check reads the real format.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("velmaris-minisign-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // -W creates the secret key without a password and -f overwrites existing files, so neither
    // command waits for input.
    for (const char* name : {"a", "b"}) {
      const auto command = "minisign -G -W -f -p " + (dir_ / (std::string(name) + ".pub")).string() + " -s " +
                           (dir_ / (std::string(name) + ".key")).string() + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << "minisign is needed for these tests";
    }
    // 300,003 bytes, so verify needs 38 pieces: 37 of 7919 bytes and a last one of 7000.
    writeFile(dir_ / "package", std::string(300'000, 'p') + "end");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Each call overwrites the same package.minisig, so the text is returned and callers keep that,
  // not the path. EXPECT is used because ASSERT cannot leave a function that returns a value.
  static std::string sign(const char* key, const fs::path& file) {
    const auto signature = dir_ / "package.minisig";
    const auto command = "minisign -S -s " + (dir_ / (std::string(key) + ".key")).string() + " -m " + file.string() +
                         " -x " + signature.string() + " -t 'velmaris 0.3.2' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFile(signature);
  }

  // Returns the first failure in the order key, signature, package, so a test sees the message of
  // the earliest step that refuses its input.
  static Status verify(const std::string& configuredKey, const std::string& signatureText, std::string_view package) {
    const auto key = parsePublicKey(configuredKey);
    if (!key) return key.failure();
    const auto signature = parseSignature(signatureText);
    if (!signature) return signature.failure();
    PackageVerifier verifier(*key, *signature);
    // Fed in uneven pieces, as a download arrives.
    for (std::size_t at = 0; at < package.size(); at += 7919) {
      const auto piece = package.substr(at, 7919);
      verifier.update({reinterpret_cast<const unsigned char*>(piece.data()), piece.size()});
    }
    return verifier.finish();
  }

  static inline fs::path dir_;
};

TEST_F(MinisignTest, ReadsTheConfiguredKeyAsTheBase64OfThePublicKeyFile) {
  const auto configured = base64(readFile(dir_ / "a.pub"));
  // One line of base64 (its length follows the key id, which the tool writes without leading zeros).
  EXPECT_EQ(configured.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
  // Both accepted forms of the same key: Base64 on one line, then the raw file text.
  EXPECT_TRUE(parsePublicKey(configured).ok());
  EXPECT_TRUE(parsePublicKey(readFile(dir_ / "a.pub")).ok());
}

TEST_F(MinisignTest, AcceptsOnlyThePackageItsKeySigned) {
  const auto package = readFile(dir_ / "package");
  const auto keyA = base64(readFile(dir_ / "a.pub"));
  const auto keyB = base64(readFile(dir_ / "b.pub"));
  const auto signature = sign("a", dir_ / "package");
  // "0.3.2" becomes "X.3.2" in the trusted line (not in the untrusted one, which may change freely).
  const auto versionAt = signature.find("\ntrusted comment: velmaris ") + 27;
  // The offset is 1 for the line feed, 17 for "trusted comment: " and 9 for "velmaris ", 27 in
  // all, which lands on the "0". The line feed in the search matters: without it the match would
  // begin inside "untrusted comment: " on the first line.
  auto tamperedComment = signature;
  tamperedComment[versionAt] = 'X';
  auto untrustedChanged = signature;
  // "untrusted comment: " has 19 characters, so replacing 20 changes just the first character of
  // the comment and keeps the prefix that fileText looks for.
  untrustedChanged.replace(0, 20, "untrusted comment: X");

  struct Case {
    const char* what;
    std::string key;
    std::string signature;
    std::string package;
    // Empty where the package must be accepted.
    std::string error;
  };
  // With the changed trusted comment the package signature itself still verifies, so that row
  // reaches the second check in finish. The other key is caught earlier, by its id.
  const Case cases[] = {
      {"the signed package, signature as text", keyA, signature, package, ""},
      {"the signed package, signature as a manifest carries it", keyA, base64(signature), package, ""},
      {"only the untrusted comment changed", keyA, untrustedChanged, package, ""},
      {"one byte changed", keyA, signature, package.substr(0, 1000) + "q" + package.substr(1001),
       "更新パッケージの署名を検証できませんでした"},
      {"one byte missing", keyA, signature, package.substr(1), "更新パッケージの署名を検証できませんでした"},
      {"another key", keyB, signature, package, "更新パッケージの署名は別の鍵で作成されています"},
      {"a trusted comment changed", keyA, tamperedComment, package,
       "更新パッケージの署名の信頼済みコメントが改ざんされています"},
      {"no signature at all", keyA, "", package, "更新パッケージの署名を読み取れませんでした"},
      {"a signature that is not Base64", keyA, "%%%", package, "更新パッケージの署名を読み取れませんでした"},
      {"an empty key", "", signature, package, "更新の公開鍵が正しくありません"},
  };
  for (const auto& c : cases) {
    const auto status = verify(c.key, c.signature, c.package);
    EXPECT_EQ(status.ok() ? "" : status.error(), c.error) << c.what;
  }
}

TEST_F(MinisignTest, RefusesAKeyWhoseIdWasSwappedIntoTheSignature) {
  // A signature whose key id is rewritten to the trusted key's still fails on the key itself.
  const auto keyA = parsePublicKey(readFile(dir_ / "a.pub"));
  auto signature = parseSignature(sign("b", dir_ / "package"));
  ASSERT_TRUE(keyA.ok() && signature.ok());
  // With equal ids, finish gets past its first comparison, and only the Ed25519 check can still
  // refuse the package.
  signature->keyId = keyA->keyId;
  PackageVerifier verifier(*keyA, *signature);
  const auto package = readFile(dir_ / "package");
  verifier.update({reinterpret_cast<const unsigned char*>(package.data()), package.size()});
  // This message, rather than the one for another key, shows that the refusal came from the
  // signature check.
  EXPECT_EQ(verifier.finish().error(), "更新パッケージの署名を検証できませんでした");
}

}  // namespace
}  // namespace velmaris::updater
