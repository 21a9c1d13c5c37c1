/*
 * Feeds literal JSON to parseManifest and version pairs to isNewerVersion, with no files or
 * network. The expectations treat linux-x86_64 as the running platform.
 */
#include "update_manifest.h"

#include <gtest/gtest.h>

namespace velmaris::updater {
namespace {

// The Windows entry comes first, so taking the first platform instead of the matching one would
// fail here.
TEST(UpdateManifest, ReadsThePackageOfThisPlatform) {
  const auto manifest = parseManifest(R"({"version":"0.4.0","notes":"速くなりました","pub_date":"2026-12-01T00:00:00Z",
    "platforms":{"windows-x86_64":{"url":"https://h/w.zip","signature":"w"},
                 "linux-x86_64":{"url":"https://h/velmaris.tar.gz","signature":"c2ln"}}})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, "0.4.0");
  EXPECT_EQ(manifest->notes, "速くなりました");
  EXPECT_EQ(manifest->url, "https://h/velmaris.tar.gz");
  EXPECT_EQ(manifest->signature, "c2ln");
}

TEST(UpdateManifest, RefusesWhatCannotBeInstalled) {
  // "[1]" is valid JSON but not an object, and shares the message for broken JSON. The rows with
  // empty platforms lack a usable version too, and expect the version message, so that problem is
  // reported first.
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "更新情報を読み取れませんでした（JSON ではありません）"},
      {"[1]", "更新情報を読み取れませんでした（JSON ではありません）"},
      {R"({"platforms":{}})", "更新情報にバージョンがありません"},
      {R"({"version":"soon","platforms":{}})", "更新情報にバージョンがありません"},
      {R"({"version":"0.4.0"})", "更新情報にこの環境向けのパッケージがありません"},
      {R"({"version":"0.4.0","platforms":{"windows-x86_64":{"url":"https://h/w","signature":"s"}}})",
       "更新情報にこの環境向けのパッケージがありません"},
      {R"({"version":"0.4.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})", "更新情報にパッケージの署名がありません"},
      {R"({"version":"0.4.0","platforms":{"linux-x86_64":{"url":"http://h/p","signature":"s"}}})",
       "更新パッケージの取得先が HTTPS ではありません"},
  };
  for (const auto& [text, message] : cases) {
    const auto manifest = parseManifest(text);
    ASSERT_FALSE(manifest.ok()) << text;
    EXPECT_EQ(manifest.error(), message) << text;
  }
}

TEST(UpdateManifest, ComparesVersionsByTheirNumbers) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"0.3.2", "0.3.1", true},   {"0.3.10", "0.3.9", true}, {"v0.4.0", "0.3.1", true}, {"0.3.1", "0.3.1", false},
      {"0.3.1.0", "0.3.1", false}, {"0.3.0", "0.3.1", false}, {"1.0.0-beta", "0.9.9", true}, {"x.1", "0.3.1", false},
  };
  for (const auto& [candidate, current, newer] : cases) EXPECT_EQ(isNewerVersion(candidate, current), newer) << candidate;
}

}  // namespace
}  // namespace velmaris::updater
