#pragma once
// One window per user: a later `velmaris A B` hands its request to the running
// program over a per-user Unix socket instead of opening a second window.
// The socket's peer is checked to be the same user on both ends.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace velmaris {

// A request line is one small JSON object; anything longer is refused.
inline constexpr std::size_t kMaxInstanceRequestBytes = 64 * 1024;
// How long either end waits for the other's line before giving up.
inline constexpr int kInstanceReplyTimeoutMs = 10'000;

// The socket of this user's running window, under the user's cache folder (the
// program's data folders are the user's anyway); nullopt without a home.
std::optional<std::string> instanceSocketPath();

enum class ForwardStatus { NoInstance, Opened, Failed };
struct ForwardOutcome {
  ForwardStatus status = ForwardStatus::NoInstance;
  std::string error;  // Failed
};

// Hands `request` to the running program. With `wait`, returns once it reports
// that the opened tab was closed, or once it goes away.
ForwardOutcome forwardToRunningInstance(const std::string& socketPath, const Json& request, bool wait);

class InstanceServer {
 public:
  // Runs on the server's thread. `whenClosed` may be kept and called once,
  // from any thread, when the tab the request opened goes away. Answers the
  // request's id or why it could not be opened.
  using Handler = std::function<Result<std::string>(const Json& request, std::function<void()> whenClosed)>;

  // nullptr when another program already answers on the path, or the socket
  // cannot be made; a stale socket file is replaced.
  static std::unique_ptr<InstanceServer> listen(const std::string& socketPath, Handler handler);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

 private:
  struct State;
  explicit InstanceServer(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace velmaris
