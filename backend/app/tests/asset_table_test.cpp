/*
 * Checks how compressed assets are looked up and unpacked, and the configuration values built into
 * the program. One test compresses its own small table, so hits and misses are known in advance;
 * the next goes through the generated table; the last pins the policy text and window settings
 * exactly. The tests share no state.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "app_config.h"
#include "asset_table.h"

namespace velmaris {
namespace {

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  // size goes in as the buffer's capacity and comes back as the encoded length, so the buffer has
  // to be cut to it afterwards.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(AssetTable, ServesEntriesAndMissesEverythingElse) {
  auto html = brotli("<!doctype html><title>velmaris</title>");
  auto js = brotli("console.log('あ')");
  // Three bytes that do not decode: the table does hold broken.js, yet asking for it below has to
  // count as a miss.
  std::vector<std::uint8_t> corrupt = {1, 2, 3};
  const EmbeddedAsset table[] = {{"index.html", html}, {"assets/app.js", js}, {"broken.js", corrupt}};

  auto index = serveAsset(table, "/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, "<!doctype html><title>velmaris</title>");
  EXPECT_EQ(index->contentType, "text/html; charset=utf-8");
  EXPECT_TRUE(index->isDocument);

  auto script = serveAsset(table, "/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "console.log('あ')");
  EXPECT_EQ(script->contentType, "text/javascript; charset=utf-8");
  EXPECT_FALSE(script->isDocument);

  // Names match exactly: dot segments are not collapsed, case matters, and escapes are not
  // decoded, so %69 does not turn into the "i" of index.html.
  for (const char* miss : {"/missing.js", "/../index.html", "/assets/../index.html", "//index.html",
                           "/%69ndex.html", "/assets%2Fapp.js", "/etc/passwd", "/INDEX.HTML", "/broken.js"})
    EXPECT_FALSE(serveAsset(table, miss)) << miss;
}

TEST(AssetTable, GeneratedTableHoldsTheBuiltInterface) {
  auto assets = embeddedAssets();
  ASSERT_FALSE(assets.empty());
  auto index = serveAsset(assets, "/index.html");
  ASSERT_TRUE(index);
  EXPECT_NE(index->body.find("<title>velmaris</title>"), std::string::npos);
  // Unpacks each entry, since a damaged one would otherwise look just like a missing one at run
  // time.
  for (const auto& asset : assets) EXPECT_TRUE(decompressAsset(asset.compressed)) << asset.path;
}

TEST(AppConfig, ContentSecurityPolicyListsDirectivesInOrder) {
  // The whole string is compared, so an added source or a changed order fails here.
  EXPECT_EQ(buildContentSecurityPolicy(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost https://api.anthropic.com http://localhost:11434 "
            "http://127.0.0.1:11434 http://[::1]:11434; img-src 'self' data: blob:; media-src 'self' data: blob:; "
            "worker-src 'self' blob:; object-src 'none'; frame-ancestors 'none'; base-uri 'self'; form-action 'self'");
  auto config = buildAppConfig();
  EXPECT_EQ(config.identifier, "jp.torvanell.velmaris");
  EXPECT_EQ(config.version, "0.3.1");
  EXPECT_EQ(config.mainWindow.label, "main");
  EXPECT_EQ(config.mainWindow.entry, "index.html");
  EXPECT_EQ(config.mainWindow.width, 1400);
  EXPECT_EQ(config.mainWindow.minHeight, 600);
}

}  // namespace
}  // namespace velmaris
