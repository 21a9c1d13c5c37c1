/*
 * Runs fetchHttps against a loopback server and checks what reaches the callbacks, which error
 * ends a refused transfer, and that cancelling takes effect while data is still arriving. Most
 * cases go through the fixture's fetch helper, which gathers error, body, hosts and announced
 * length into one Outcome; the cancellation test builds its own request because it needs the flag.
 * hostOf is tested alone, without the server.
 */
#include "https_fetch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "https_fixture.h"

namespace velmaris::updater {
namespace {

namespace fs = std::filesystem;

class HttpsFetchTest : public ::testing::Test {
 protected:
  // The server is shared by the whole suite, and the process id in the path keeps parallel runs
  // apart.
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("velmaris-fetch-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    std::ofstream(root_ / "hello.txt") << "こんにちは";
    server_ = new testing::HttpsServer(root_);
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(root_);
  }

  struct Outcome {
    std::string error;
    std::string body;
    std::vector<std::string> hosts;
    std::optional<std::uint64_t> length;
  };

  // The callbacks write into outcome by reference while fetchHttps runs, so on failure it still
  // holds whatever arrived before the stop. Without trustTestCertificate, caFile stays empty and
  // only the system's store counts, which does not know the self-signed certificate.
  static Outcome fetch(const std::string& url, FetchLimits limits = {}, bool trustTestCertificate = true) {
    Outcome outcome;
    FetchRequest request;
    request.url = url;
    request.limits = limits;
    if (trustTestCertificate) request.caFile = server_->caFile();
    request.onConnect = [&](std::string_view host) { outcome.hosts.emplace_back(host); };
    request.onStart = [&](std::optional<std::uint64_t> length) { outcome.length = length; };
    request.onData = [&](std::span<const unsigned char> chunk) {
      outcome.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      return true;
    };
    const auto status = fetchHttps(request);
    if (!status) outcome.error = status.error();
    return outcome;
  }

  static inline fs::path root_;
  static inline testing::HttpsServer* server_ = nullptr;
};

TEST_F(HttpsFetchTest, FetchesOverVerifiedTlsAndReportsTheConnection) {
  const auto outcome = fetch(server_->url("/hello.txt"));
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.body, "こんにちは");
  // Five kana of three UTF-8 bytes each: 5 * 3 = 15.
  EXPECT_EQ(outcome.length, std::optional<std::uint64_t>(15));
  EXPECT_EQ(outcome.hosts, std::vector<std::string>{"127.0.0.1:" + server_->url("").substr(18)});
}

TEST_F(HttpsFetchTest, StopsWhatAnUpdateCheckMustNotAccept) {
  FetchLimits small;
  // 1 MiB, far below what the endless response would deliver.
  small.maxBytes = 1 << 20;
  FetchLimits impatient;
  impatient.stallSeconds = 1;
  struct Case {
    const char* what;
    std::string url;
    FetchLimits limits;
    bool trusted;
    std::string errorStart;
  };
  const Case cases[] = {
      {"an untrusted certificate", server_->url("/hello.txt"), {}, false, "更新サーバーの証明書を確認できませんでした"},
      {"plain HTTP", "http://127.0.0.1:9/x", {}, true, "更新の取得先は HTTPS でなければなりません"},
      {"a redirect to plain HTTP", server_->url("/to-http"), {}, true, "更新の取得先は HTTPS でなければなりません"},
      {"a redirect loop", server_->url("/loop"), {}, true, "更新サーバーの転送が多すぎます"},
      {"a missing file", server_->url("/nothing"), {}, true, "更新サーバーがエラーを返しました（HTTP 404）"},
      {"a server that sends a gigabyte", server_->url("/endless"), small, true, "更新サーバーの応答が上限の大きさを超えました"},
      {"a server that stalls", server_->url("/stall"), impatient, true, "更新サーバーが時間内に応答しませんでした"},
  };
  // Only the start of each message is compared, so an error may carry further detail after it.
  for (const auto& c : cases) {
    const auto outcome = fetch(c.url, c.limits, c.trusted);
    EXPECT_TRUE(outcome.error.starts_with(c.errorStart)) << c.what << ": " << outcome.error;
    // The cap must hold for the bytes handed to onData, not just for the final status. Rows that
    // leave maxBytes at zero have no bound to check.
    if (c.limits.maxBytes != 0) EXPECT_LE(outcome.body.size(), c.limits.maxBytes) << c.what;
  }
}

TEST_F(HttpsFetchTest, StopsWhenCancelled) {
  std::atomic<bool> cancelled{false};
  FetchRequest request;
  request.url = server_->url("/endless");
  request.caFile = server_->caFile();
  std::uint64_t received = 0;
  // The callback keeps returning true, so only the flag can end this transfer. It is set once more
  // than 100,000 bytes are in, and the bound of 50,000,000 leaves room for chunks already under
  // way.
  request.onData = [&](std::span<const unsigned char> chunk) {
    received += chunk.size();
    if (received > 100'000) cancelled = true;
    return true;
  };
  request.cancelled = &cancelled;
  EXPECT_EQ(fetchHttps(request).error(), kFetchCancelled);
  EXPECT_LT(received, 50'000'000u);
}

// The port stays, while credentials, path and query are dropped; text that is not a URL gives an
// empty string.
TEST(HostOf, TakesTheAuthorityWithoutCredentials) {
  EXPECT_EQ(hostOf("https://updates.example:8443/v/latest.json?x"), "updates.example:8443");
  EXPECT_EQ(hostOf("https://user:pw@h.example/x"), "h.example");
  EXPECT_EQ(hostOf("not a url"), "");
}

}  // namespace
}  // namespace velmaris::updater
