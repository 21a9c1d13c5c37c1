/*
 * Runs the updater end to end: a local HTTPS server offers manifests and signed archives, and each
 * test checks what ends up in an install directory of its own. The suite builds keys, archives and
 * signatures once with the minisign and tar tools and then starts the server on that directory;
 * SetUp lays out an old program for every test. Tests either ask through a written manifest or
 * skip the check and pass a hand-built offer straight to the download. Refusals are judged by the
 * message and by the old files staying in place.
 */
#include "updater.h"

#include <gtest/gtest.h>

#include "test_files.h"

#include <fstream>
#include <sstream>

#include "https_fixture.h"

namespace velmaris::updater {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::readFile;
using testing::writeFile;

// The ASSERT leaves only this helper: a failing command is recorded with its text, and the caller
// carries on.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A download server holding a manifest and packages signed with a key made for the run.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("velmaris-updater-" + std::to_string(::getpid()));
    const auto d = root_.string();
    fs::create_directories(root_ / "pkg");
    run("minisign -G -W -f -p " + d + "/good.pub -s " + d + "/good.key >/dev/null 2>&1");
    run("minisign -G -W -f -p " + d + "/other.pub -s " + d + "/other.key >/dev/null 2>&1");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // tar reads it.
    std::ofstream(root_ / "pkg/velmaris") << "#!/bin/sh\necho 0.4.0\n";
    std::ofstream(root_ / "pkg/libvelmaris_desktop.so") << "module 0.4.0";
    run("tar -czf " + d + "/velmaris.tar.gz -C " + d + "/pkg velmaris libvelmaris_desktop.so");
    run("minisign -S -s " + d + "/good.key -m " + d + "/velmaris.tar.gz -x " + d + "/good.minisig -t velmaris >/dev/null 2>&1");
    // A valid signature of the same archive, but by a key the settings do not trust.
    run("minisign -S -s " + d + "/other.key -m " + d + "/velmaris.tar.gz -x " + d + "/other.minisig -t velmaris >/dev/null 2>&1");
    // The same archive with one byte changed after signing.
    run("cp " + d + "/velmaris.tar.gz " + d + "/tampered.tar.gz && printf 'X' | dd of=" + d +
        "/tampered.tar.gz bs=1 seek=40 conv=notrunc 2>/dev/null");
    fs::create_directories(root_ / "linkpkg");
    // Both expected file names are present, so the archive differs from a good one in that
    // velmaris is a link.
    run("ln -s /etc/passwd " + d + "/linkpkg/velmaris && echo m > " + d + "/linkpkg/libvelmaris_desktop.so");
    // tar stores the link itself, not the file it points to.
    run("tar -czf " + d + "/links.tar.gz -C " + d + "/linkpkg velmaris libvelmaris_desktop.so");
    server_ = new testing::HttpsServer(root_);
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(root_);
  }

  void SetUp() override {
    // The counter is static because a new fixture object is created for each test; a plain member
    // would give every test the same directory.
    installDir_ = root_ / ("install-" + std::to_string(counter_++));
    fs::create_directories(installDir_);
    std::ofstream(installDir_ / "velmaris") << "old program";
    std::ofstream(installDir_ / "libvelmaris_desktop.so") << "old module";
    fs::permissions(installDir_ / "velmaris", fs::perms(0755));
  }

  // The manifest name only shapes the endpoint. The install tests pass "x", for which no manifest
  // is written, because their package address comes from offer.
  UpdaterSettings settings(const char* manifest) const {
    UpdaterSettings s;
    s.endpoint = server_->url(std::string("/") + manifest);
    // Only the "good" key is configured, which is what makes other.minisig a foreign signature.
    s.publicKey = *parsePublicKey(base64(readFile(root_ / "good.pub")));
    s.currentVersion = "0.3.1";
    s.installDir = installDir_;
    s.caFile = server_->caFile();
    return s;
  }

  // Skipping the manifest lets a test pair any package with any signature.
  static UpdateManifest offer(const char* package, const char* signature) {
    return {"0.4.0", "notes", server_->url(std::string("/") + package), base64(readFile(root_ / signature))};
  }

  // Callable only once the server is running, since the package address contains its port. The
  // server's directory is the target, so the file can be fetched right after the call.
  void writeManifest(const char* name, const std::string& version) const {
    std::ofstream(root_ / name) << R"({"version":")" << version
                                << R"(","notes":"n","platforms":{"linux-x86_64":{"url":")" << server_->url("/velmaris.tar.gz")
                                << R"(","signature":")" << base64(readFile(root_ / "good.minisig")) << R"("}}})";
  }

  std::vector<std::pair<std::string, std::string>> connections_;
  // Captures this, so connections_ must belong to the same fixture object. The views are copied
  // into strings because they need not outlive the call.
  ConnectionRecorder record_ = [this](std::string_view purpose, std::string_view host) {
    connections_.emplace_back(purpose, host);
  };
  fs::path installDir_;
  static inline fs::path root_;
  static inline testing::HttpsServer* server_ = nullptr;
  static inline int counter_ = 0;
};

TEST_F(UpdaterTest, OffersOnlyANewerVersion) {
  writeManifest("same.json", "0.3.1");
  writeManifest("newer.json", "0.4.0");
  const auto same = checkForUpdate(settings("same.json"), record_);
  ASSERT_TRUE(same.ok()) << same.error();
  // Being up to date is a success with an empty optional, not an error.
  EXPECT_FALSE(same->has_value());
  const auto newer = checkForUpdate(settings("newer.json"), record_);
  ASSERT_TRUE(newer.ok()) << newer.error();
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->version, "0.4.0");
  // One connection for each of the two checks.
  ASSERT_EQ(connections_.size(), 2u);
  EXPECT_EQ(connections_[0].first, "update-check");
  EXPECT_TRUE(connections_[0].second.starts_with("127.0.0.1:"));
}

TEST_F(UpdaterTest, InstallsAVerifiedPackageWithProgress) {
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  bool finished = false;
  const auto onEvent = [&](const DownloadEvent& event) {
    if (event.kind == DownloadEvent::Kind::Started) announced = event.contentLength;
    // chunkLength is the size of one chunk, not a running total, so the sum must equal the
    // announced length.
    if (event.kind == DownloadEvent::Kind::Progress) received += event.chunkLength;
    if (event.kind == DownloadEvent::Kind::Finished) finished = true;
  };
  std::atomic<bool> cancelled{false};
  const auto status = downloadAndInstall(settings("x"), offer("velmaris.tar.gz", "good.minisig"), onEvent, cancelled, record_);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(announced, fs::file_size(root_ / "velmaris.tar.gz"));
  EXPECT_EQ(received, *announced);
  EXPECT_TRUE(finished);
  EXPECT_EQ(readFile(installDir_ / "velmaris"), "#!/bin/sh\necho 0.4.0\n");
  EXPECT_EQ(readFile(installDir_ / "libvelmaris_desktop.so"), "module 0.4.0");
  // The packed file was written by a plain stream and so has no execute bit; the installed program
  // must get it from the install step.
  EXPECT_EQ(fs::status(installDir_ / "velmaris").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // Nothing of the download or the unpacking is left beside the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(installDir_), fs::directory_iterator()), 2);
  EXPECT_EQ(connections_.front().first, "update-download");
}

TEST_F(UpdaterTest, RefusesPackagesThatDoNotVerifyAndKeepsTheProgram) {
  // The first row passes the key id comparison and fails on the hash, the second fails on the id,
  // and the third ends at the server's 404 before there is a package to check.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"a package changed after signing", "tampered.tar.gz", "good.minisig", "更新パッケージの署名を検証できませんでした"},
      {"a package signed by another key", "velmaris.tar.gz", "other.minisig", "更新パッケージの署名は別の鍵で作成されています"},
      {"a missing package", "missing.tar.gz", "good.minisig", "更新サーバーがエラーを返しました（HTTP 404）"},
  };
  for (const auto& [what, package, signature, message] : cases) {
    std::atomic<bool> cancelled{false};
    const auto status = downloadAndInstall(settings("x"), offer(package, signature), [](const DownloadEvent&) {}, cancelled, record_);
    EXPECT_EQ(status.ok() ? "" : status.error(), message) << what;
    // All rows share one install directory, so damage done by an earlier row would show up in the
    // later ones too.
    EXPECT_EQ(readFile(installDir_ / "velmaris"), "old program") << what;
    // Still just the two old files, so a refused download must clean up after itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(installDir_), fs::directory_iterator()), 2) << what;
  }
}

TEST_F(UpdaterTest, TakesOnlyPlainFilesFromAPackage) {
  // Calls the install step directly, without a signature, so the refusal can come only from the
  // archive's content.
  EXPECT_EQ(installPackage(root_ / "links.tar.gz", installDir_).error(), "更新パッケージの中身が正しくありません");
  EXPECT_EQ(readFile(installDir_ / "velmaris"), "old program");
}

}  // namespace
}  // namespace velmaris::updater
