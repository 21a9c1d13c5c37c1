/*
 * Downloads one HTTPS resource with libcurl and hands its body to the caller piece by piece,
 * nothing being kept here. The transfer runs on the calling thread, and the request's callbacks
 * are called from inside it. A small record on the stack links libcurl's C callbacks to the
 * request and remembers why a callback stopped the transfer. libcurl's result code and that record
 * together choose the message the caller gets.
 */
#include "https_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace velmaris::updater {
namespace {

constexpr std::string_view kNotHttps = "更新の取得先は HTTPS でなければなりません";
constexpr std::string_view kTimedOut = "更新サーバーが時間内に応答しませんでした";
constexpr std::string_view kTooLarge = "更新サーバーの応答が上限の大きさを超えました";
constexpr std::string_view kCertificate = "更新サーバーの証明書を確認できませんでした";
constexpr std::string_view kConnect = "更新サーバーに接続できませんでした";
constexpr std::string_view kTooManyRedirects = "更新サーバーの転送が多すぎます";
constexpr std::string_view kHttpError = "更新サーバーがエラーを返しました";
constexpr std::string_view kWriteFailed = "受け取った更新データを保存できませんでした";
constexpr std::string_view kStartFailed = "更新の通信を開始できませんでした";

struct Transfer {
  const FetchRequest* request;
  std::uint64_t received = 0;
  bool started = false;
  bool tooLarge = false;
  bool refused = false;
  CURL* curl = nullptr;
};

// libcurl's global set-up must run once before any handle is made; call_once also holds back
// threads that arrive while it is running.
void ensureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Tells the caller the expected size, once per transfer. It waits for the first body bytes because
// the length is known only when the headers are in; a negative length means the server gave none
// and becomes nullopt.
void announceStart(Transfer& transfer) {
  if (transfer.started) return;
  transfer.started = true;
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (transfer.request->onStart) {
    transfer.request->onStart(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
}

// Returning anything other than the number of bytes offered makes libcurl stop with
// CURLE_WRITE_ERROR.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto bytes = size * count;
  announceStart(transfer);
  transfer.received += bytes;
  const auto limit = transfer.request->limits.maxBytes;
  // The count is raised before the check, so the piece that crosses the limit is never passed on:
  // with a limit of 100 and 90 received, a piece of 20 makes 110 and ends the transfer. A limit of
  // 0 means none.
  if (limit != 0 && transfer.received > limit) {
    transfer.tooLarge = true;
    return 0;
  }
  if (transfer.request->onData &&
      !transfer.request->onData({reinterpret_cast<const unsigned char*>(data), bytes})) {
    transfer.refused = true;
    return 0;
  }
  return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  const auto* cancelled = transfer.request->cancelled;
  // A nonzero answer aborts the transfer, which fetchHttps reports as cancelled. A request without
  // a flag cannot be cancelled.
  return cancelled && cancelled->load() ? 1 : 0;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Every socket, redirects included, is reported with the host being asked at that moment.
  if (transfer.request->onConnect) {
    char* url = nullptr;
    curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &url);
    transfer.request->onConnect(hostOf(url ? url : transfer.request->url));
  }
  // Setting this callback replaces libcurl's own socket creation, so the socket has to be made
  // here.
  return ::socket(address->family, address->socktype, address->protocol);
}

}  // namespace

// Keeps the port and drops the user part: after the scheme, "user@host:8443/a" becomes
// "host:8443". Without "://" the answer is empty.
std::string hostOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  auto rest = url.substr(scheme + 3);
  // The path goes first, so an "@" inside it is not mistaken for the end of a user part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

Status fetchHttps(const FetchRequest& request) {
  // The comparison is case-sensitive, so a scheme in capitals is refused as well.
  if (!request.url.starts_with("https://")) return Failure{std::string(kNotHttps)};
  ensureCurl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Failure{std::string(kStartFailed)};
  Transfer transfer{&request};
  transfer.curl = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed, so they need the same restriction: one that leads to plain HTTP ends
  // in CURLE_UNSUPPORTED_PROTOCOL.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.limits.maxRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, request.caFile.c_str());
  // Keeps libcurl from using signals for its timeouts, which does not work well with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Without this, the page sent with a 404 would arrive as if it were the requested data.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.limits.connectTimeoutSeconds);
  // Less than one byte per second for stallSeconds counts as a timeout, so a dead connection ends
  // before the total limit.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.limits.stallSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.limits.totalSeconds);
  if (request.limits.maxBytes != 0) {
    // Refuses at once when the server announces too large a size; onBody catches bodies that come
    // without a length.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.maxBytes));
  }
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "velmaris-updater");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // The progress callback is off by default, and cancelling depends on it.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

  const auto code = curl_easy_perform(handle);
  if (code == CURLE_OK) {
    // An empty body never reaches onBody, so the start is announced here; after a body this call
    // does nothing.
    announceStart(transfer);
    return success();
  }
  // The buffer stays empty for some failures, and the general text for the code then takes its
  // place.
  const std::string detail = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      return Failure{std::string(kFetchCancelled)};
    case CURLE_OPERATION_TIMEDOUT:
      return Failure{std::string(kTimedOut)};
    case CURLE_FILESIZE_EXCEEDED:
      return Failure{std::string(kTooLarge)};
    case CURLE_WRITE_ERROR:
      // Both stops in onBody arrive as the same code; the flag tells the size limit from data the
      // caller did not accept.
      if (transfer.tooLarge) return Failure{std::string(kTooLarge)};
      return Failure{std::string(kWriteFailed)};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
      return Failure{std::string(kCertificate) + ": " + detail};
    case CURLE_TOO_MANY_REDIRECTS:
      return Failure{std::string(kTooManyRedirects)};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Failure{std::string(kNotHttps)};
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      return Failure{std::string(kHttpError) + "（HTTP " + std::to_string(status) + "）"};
    }
    default:
      return Failure{std::string(kConnect) + ": " + detail};
  }
}

}  // namespace velmaris::updater
