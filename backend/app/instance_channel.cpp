/*
 * Carries one newline-ended JSON request and one JSON reply over a Unix stream socket, with code
 * for both ends. The sending end connects, checks the peer's user, writes its line, reads the
 * reply, and may then keep the connection open until the other end closes it. The listening end
 * runs one thread that polls the socket and a stop pipe, serves connections one after another and
 * passes each parsed request to the handler. Connections that wait are kept in a set shared, under
 * a mutex, by that thread, the close callback and the destructor.
 */
#include "instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "base/system_error_text.h"

namespace velmaris {
namespace {

constexpr const char* kFolderName = "jp.torvanell.velmaris";
constexpr const char* kSocketName = "instance.sock";
constexpr std::string_view kClosedLine = "{\"closed\":true}\n";

// The size test keeps one byte for the terminating NUL: with Linux's 108-byte sun_path, a path of
// 107 bytes fits and one of 108 gives nullopt instead of a cut-off address.
std::optional<sockaddr_un> addressOf(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The kernel supplies the peer's user id, so nothing the peer sends can influence it. A failed
// lookup counts as a different user.
bool peerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // send may take only part of the text, so the loop drops what was sent and goes on.
    // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would end the
    // whole program.
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One line (without its newline), or nullopt on end, error, time-out or
// overlong input. A negative timeout waits without end.
std::optional<std::string> readLine(int fd, int timeoutMs) {
  std::string line;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    // Bytes after the newline are dropped, which suits a protocol with one request per connection.
    // If the closing line arrives together with the reply, the sender's second read still ends,
    // because the server closes the connection right after it.
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    // Tested after each chunk without a newline, so the buffer holds at most 65536 + 4096 bytes.
    if (line.size() > kMaxInstanceRequestBytes) return std::nullopt;
  }
}

// The cache home may not exist yet on a fresh account (nor, in the first moments
// of a session, before the toolkit writes there); every missing folder is made
// private, as the base-directory rules ask.
void makeFolderWithParents(const std::string& folder) {
  // Starting the search at 1 skips the root slash: /home/u/.cache tries /home, then /home/u, then
  // the whole path, where slash is npos. mkdir results are ignored since existing folders fail
  // too; a folder that is really missing shows up later as a failed bind.
  for (std::size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (!prefix.empty()) (void)::mkdir(prefix.c_str(), 0700);
    if (slash == std::string::npos) return;
  }
}

// Gives -1 alike for an overlong path, a missing socket file and a file nobody listens on. The
// caller owns the returned descriptor.
int connectTo(const std::string& path) {
  auto address = addressOf(path);
  if (!address) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> instanceSocketPath() {
  std::string cache;
  // A relative or empty XDG_CACHE_HOME is ignored and HOME is tried next, so both ends reach the
  // same path from any working directory. HOME=/home/u gives a path beginning /home/u/.cache/.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return std::nullopt;
  }
  return cache + "/" + kFolderName + "/" + kSocketName;
}

ForwardOutcome forwardToRunningInstance(const std::string& socketPath, const Json& request, bool wait) {
  int fd = connectTo(socketPath);
  // The default outcome is NoInstance, which lets main go on to open its own window; from here on,
  // anything short of an ok reply stays Failed.
  if (fd < 0) return {};
  ForwardOutcome outcome{ForwardStatus::Failed, "起動中の velmaris から応答がありません"};
  if (!peerIsThisUser(fd)) {
    // Someone else's program on our path: never hand it the paths.
    outcome.error = "起動中の velmaris を確認できませんでした（別のユーザーのソケットです）: " + socketPath;
  } else if (writeAll(fd, request.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n")) {
    if (auto line = readLine(fd, kInstanceReplyTimeoutMs)) {
      Json reply = Json::parse(*line, nullptr, false);
      if (reply.is_object() && reply.value("ok", false)) {
        outcome = {ForwardStatus::Opened, {}};
        // The running program closes the connection when the tab or the window goes.
        if (wait) (void)readLine(fd, -1);
      } else if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) {
        outcome.error = reply["error"].get<std::string>();
      }
    }
  }
  ::close(fd);
  return outcome;
}

// Held by shared_ptr: the server object and its thread own it, while close callbacks hold only a
// weak_ptr and do nothing once it is gone. The descriptors are set before the thread starts and
// closed after it is joined, so the mutex need not cover them.
struct InstanceServer::State {
  std::string path;
  Handler handler;
  int listenFd = -1;
  int stopPipe[2] = {-1, -1};
  std::thread thread;
  std::mutex mutex;
  std::set<int> waiting;  // connections kept open until their tab closes
  bool stopped = false;

  // Membership in waiting decides who closes the descriptor: whoever takes it out does. After the
  // destructor has set stopped, the number may already belong to another file, so it is left
  // alone.
  void finish(int fd) {
    std::lock_guard lock(mutex);
    if (stopped || waiting.erase(fd) == 0) return;
    (void)writeAll(fd, kClosedLine);
    ::close(fd);
  }

  void serve(int fd, const std::shared_ptr<State>& self) {
    if (!peerIsThisUser(fd)) {
      ::close(fd);
      return;
    }
    auto line = readLine(fd, kInstanceReplyTimeoutMs);
    Json request = line ? Json::parse(*line, nullptr, false) : Json();
    Result<std::string> answer = Failure{"velmaris への要求を読み取れませんでした"};
    const bool wait = request.is_object() && request.value("wait", false);
    if (request.is_object()) {
      if (wait) {
        std::lock_guard lock(mutex);
        waiting.insert(fd);
      }
      std::weak_ptr<State> weak = self;
      // The mutex is not held here, because the handler may call the callback directly and finish
      // locks the same non-recursive mutex.
      answer = handler(request, [weak, fd] {
        if (auto state = weak.lock()) state->finish(fd);
      });
    }
    const std::string reply = answer ? Json{{"ok", true}, {"requestId", *answer}}.dump() + "\n"
                                     : Json{{"ok", false}, {"error", answer.error()}}.dump() + "\n";
    std::lock_guard lock(mutex);
    (void)writeAll(fd, reply);
    // Only an accepted request with wait keeps its connection open; it stays in waiting for finish
    // or the destructor to close.
    if (!wait || !answer) {
      waiting.erase(fd);
      ::close(fd);
    }
  }

  void run(const std::shared_ptr<State>& self) {
    for (;;) {
      pollfd ready[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The stop pipe is checked before accepting, so a pending connection cannot delay shutdown.
      if (ready[1].revents != 0) return;
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) serve(fd, self);
    }
  }
};

std::unique_ptr<InstanceServer> InstanceServer::listen(const std::string& socketPath, Handler handler) {
  auto address = addressOf(socketPath);
  if (!address) return nullptr;
  const std::string folder = socketPath.substr(0, socketPath.rfind('/'));
  makeFolderWithParents(folder);
  // The probe must come before the unlink, or a live program would lose its socket file. The
  // unlink must come before bind, which fails when the file exists.
  int probe = connectTo(socketPath);
  if (probe >= 0) {
    ::close(probe);
    return nullptr;  // a running program answers there
  }
  ::unlink(socketPath.c_str());  // left by a program that ended without removing it
  auto state = std::make_shared<State>();
  state->path = socketPath;
  state->handler = std::move(handler);
  state->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state->listenFd < 0) return nullptr;
  // bind creates the socket file with the umask applied, so 0077 leaves access to the owner alone.
  // The umask belongs to the whole process and is therefore put back at once.
  const mode_t previous = ::umask(0077);
  const bool bound = ::bind(state->listenFd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
  ::umask(previous);
  if (!bound || ::listen(state->listenFd, 8) != 0 || ::pipe2(state->stopPipe, O_CLOEXEC) != 0) {
    ::close(state->listenFd);
    return nullptr;
  }
  state->thread = std::thread([state] { state->run(state); });
  return std::unique_ptr<InstanceServer>(new InstanceServer(state));
}

InstanceServer::InstanceServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

InstanceServer::~InstanceServer() {
  (void)::write(state_->stopPipe[1], "x", 1);
  // Join before locking: a request still being served needs the mutex to finish, and holding it
  // here would block both threads. Once joined, nothing can add to waiting.
  if (state_->thread.joinable()) state_->thread.join();
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  // Waiting programs see the connection end: the window is gone.
  for (int fd : state_->waiting) ::close(fd);
  state_->waiting.clear();
  ::close(state_->listenFd);
  ::close(state_->stopPipe[0]);
  ::close(state_->stopPipe[1]);
  ::unlink(state_->path.c_str());
}

}  // namespace velmaris
