#pragma once
// Fetching over HTTPS with libcurl: certificates verified, redirects limited and kept on HTTPS,
// a size cap and time-outs, every opened connection reported, cancellation between chunks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmaris::updater {

struct FetchLimits {
  long connectTimeoutSeconds = 15;
  /** A transfer slower than one byte a second for this long is given up. */
  long stallSeconds = 30;
  long totalSeconds = 0;  // 0: no bound beyond the stall rule
  std::uint64_t maxBytes = 0;
  long maxRedirects = 3;
};

struct FetchRequest {
  std::string url;
  FetchLimits limits;
  /** Extra trusted certificates (PEM); empty to trust the system's store only. */
  std::string caFile;
  /** Told the host of every connection before it is opened. */
  std::function<void(std::string_view host)> onConnect;
  /** The length the server announced, once the headers are in. */
  std::function<void(std::optional<std::uint64_t> length)> onStart;
  /** Each received chunk; returning false stops the transfer. */
  std::function<bool(std::span<const unsigned char> chunk)> onData;
  const std::atomic<bool>* cancelled = nullptr;
};

inline constexpr std::string_view kFetchCancelled = "更新を中止しました";

/** The whole transfer; the message says in Japanese why it stopped. */
Status fetchHttps(const FetchRequest& request);

/** Host part of an https URL, for the connection log. */
std::string hostOf(std::string_view url);

}  // namespace velmaris::updater
