// The program's command line and the channel that hands a later invocation's
// request to the running window.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "command_line.h"
#include "instance_channel.h"
#include "test_support/temp_dir.h"

namespace velmaris {
namespace {

using test_support::TempDir;

// Takes args by value so the char* entries point at writable strings that live through the call.
// No program name comes first: the parser is given the arguments alone.
std::optional<CommandLine> parse(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parseCommandLine(std::span<char* const>(argv.data(), argv.size()));
}

TEST(CommandLine, OptionsAndUsageErrors) {
  auto plain = parse({"--wait", "--new-window", "a", "b"});
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->wait);
  EXPECT_TRUE(plain->newWindow);
  EXPECT_EQ(plain->paths, (std::vector<std::string>{"a", "b"}));
  auto shell = parse({"--automation", "--dialog-answers=/tmp/answers"});
  ASSERT_TRUE(shell);
  EXPECT_TRUE(shell->automation);
  EXPECT_EQ(shell->dialogAnswersFile, "/tmp/answers");
  // After a bare "--", words that begin with a dash are paths, "--right" included.
  auto dashed = parse({"--", "-left", "--right"});
  ASSERT_TRUE(dashed);
  EXPECT_EQ(dashed->paths, (std::vector<std::string>{"-left", "--right"}));
  EXPECT_TRUE(parse({"--help"})->help);
  EXPECT_TRUE(parse({"--version"})->version);
  // An unknown long option, an unknown short one in front of an otherwise valid pair, and one path
  // too many.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"}, {"-x", "a", "b"}, {"a", "b", "c"}})
    EXPECT_FALSE(parse(bad)) << bad[0];
}

TEST(CommandLine, PathsAreCheckedBeforeAnyWindow) {
  TempDir dir;
  // The patch is empty and its ending is in capitals: it is accepted by its name, not by its
  // content.
  const std::string a = dir.write("a.txt", "1\n"), b = dir.write("b.txt", "2\n"), patch = dir.write("c.DIFF", "");
  std::filesystem::create_directory(dir.path() / "left");
  std::filesystem::create_directory(dir.path() / "right");
  const std::string left = (dir.path() / "left").string(), right = (dir.path() / "right").string();
  const std::string fifo = (dir.path() / "pipe").string();
  // The pipe exists but has no writer, so a check that simply opened it for reading would block
  // here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = (dir.path() / "gone.txt").string();

  struct Good {
    const char* why;
    std::vector<std::string> paths;
    OpenKind kind;
  };
  for (const Good& c : {Good{"two files", {a, b}, OpenKind::TextPair}, Good{"two folders", {left, right}, OpenKind::Folders},
                        Good{"a patch, named in capitals", {patch}, OpenKind::Patch}}) {
    auto target = checkOpenPaths(c.paths);
    // The result has two layers: the outer one says whether the paths were acceptable, the inner
    // optional whether there is anything to open.
    ASSERT_TRUE(target) << c.why << ": " << target.error();
    ASSERT_TRUE(*target) << c.why;
    EXPECT_EQ((*target)->kind, c.kind) << c.why;
    EXPECT_EQ((*target)->left, c.paths[0]) << c.why;
  }
  // No paths at all is not an error: the outer result succeeds and the optional inside it is
  // empty.
  EXPECT_FALSE(*checkOpenPaths({})) << "nothing to open";

  struct Bad {
    const char* why;
    std::vector<std::string> paths;
    std::string message;
  };
  // The offending path comes second in the first row and first in the second row, and the message
  // has to name that one either way. A single folder gets the same text as a single file that is
  // no patch.
  const Bad cases[] = {
      {"a missing path", {a, missing}, missing + ": ファイルまたはフォルダが見つかりません"},
      {"a FIFO", {fifo, a}, fifo + ": 通常のファイルでもフォルダでもないため開けません（名前付きパイプやデバイスなど）"},
      {"a folder with a file", {left, a}, "フォルダとファイルは比較できません。2つのファイルか2つのフォルダを指定してください: " + left + "、" + a},
      {"one file that is no patch", {a}, a + ": 1つだけ開けるのはパッチファイル（.patch、.diff）です。比較するには2つのファイルか2つのフォルダを指定してください"},
      {"one folder", {left}, left + ": 1つだけ開けるのはパッチファイル（.patch、.diff）です。比較するには2つのファイルか2つのフォルダを指定してください"},
  };
  for (const Bad& c : cases) {
    auto target = checkOpenPaths(c.paths);
    ASSERT_FALSE(target) << c.why;
    EXPECT_EQ(target.error(), c.message) << c.why;
  }
}

TEST(CommandLine, RequestMessageCarriesThePaths) {
  OpenTarget pair{OpenKind::TextPair, "/l", "/r"};
  EXPECT_EQ(pathsOfOpenRequestMessage(openRequestMessage(pair, true)), (std::vector<std::string>{"/l", "/r"}));
  // A patch has no right side, and the empty string is left out of the message instead of
  // travelling as a second path.
  OpenTarget patch{OpenKind::Patch, "/p.patch", ""};
  EXPECT_EQ(pathsOfOpenRequestMessage(openRequestMessage(patch, false)), (std::vector<std::string>{"/p.patch"}));
  EXPECT_EQ(openRequestMessage(std::nullopt, false).dump(), R"({"paths":[],"wait":false})");
  // A string where the array belongs gives no paths, so a malformed message cannot open anything.
  EXPECT_TRUE(pathsOfOpenRequestMessage(Json::parse(R"({"paths":"/etc/passwd"})")).empty());
}

TEST(InstanceChannel, ARequestReachesTheRunningProgramAndWaitEndsWithTheTab) {
  TempDir dir;
  // A cache home that does not exist yet: the folders on the way are made.
  const std::string socket = (dir.path() / "cache" / "velmaris" / "instance.sock").string();
  // Carries the close callback from the handler to the test body. Waiting on its future also
  // proves that the third request has arrived.
  std::promise<std::function<void()>> closer;
  std::vector<Json> seen;
  auto server = InstanceServer::listen(socket, [&](const Json& request, std::function<void()> whenClosed) -> Result<std::string> {
    seen.push_back(request);
    // A promise can be set only once; of the three requests below just the last asks to wait.
    if (request.value("wait", false)) closer.set_value(std::move(whenClosed));
    // This failure text has to travel back over the socket and appear as the second request's
    // error.
    if (pathsOfOpenRequestMessage(request).empty()) return Failure{"開けません"};
    return std::string("open-1");
  });
  ASSERT_NE(server, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  // The mask 0077 picks the group and other bits, all of which must be clear.
  EXPECT_EQ(info.st_mode & 0077, 0u) << "only this user may connect";
  // A second listener on a path that is being served gets null and must not take the socket over:
  // the requests below still reach the first one.
  EXPECT_EQ(InstanceServer::listen(socket, {}), nullptr) << "one program answers per path";

  auto opened = forwardToRunningInstance(socket, Json{{"paths", {"/a", "/b"}}, {"wait", false}}, false);
  EXPECT_EQ(opened.status, ForwardStatus::Opened);
  auto refused = forwardToRunningInstance(socket, Json{{"paths", Json::array()}, {"wait", false}}, false);
  EXPECT_EQ(refused.status, ForwardStatus::Failed);
  EXPECT_EQ(refused.error, "開けません");

  std::atomic<bool> returned{false};
  // The waiting call blocks until the tab closes, so it needs a thread of its own.
  std::thread waiter([&] {
    forwardToRunningInstance(socket, Json{{"paths", {"/a", "/b"}}, {"wait", true}}, true);
    returned = true;
  });
  auto whenClosed = closer.get_future().get();
  // Gives a call that returns too early time to show itself. On a slow machine the pause can miss
  // such a return, but it cannot fail a correct one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned) << "returns only when the tab closes";
  whenClosed();
  waiter.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(InstanceChannel, NoProgramAStaleSocketAndAWindowThatCloses) {
  TempDir dir;
  const std::string socket = (dir.path() / "instance.sock").string();
  EXPECT_EQ(forwardToRunningInstance(socket, Json::object(), false).status, ForwardStatus::NoInstance);
  // A socket file left by a program that ended: no one answers, so it is replaced.
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // bind creates the socket file and closing the descriptor does not remove it. Nothing ever
    // listened on it, so a connection is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  // A dead socket file reads the same as no file at all, which lets the caller start up as the
  // first instance.
  EXPECT_EQ(forwardToRunningInstance(socket, Json::object(), false).status, ForwardStatus::NoInstance);
  std::promise<void> asked;
  // The handler drops the close callback, so only the server's end can release the waiting client.
  auto server = InstanceServer::listen(socket, [&](const Json&, std::function<void()>) -> Result<std::string> {
    asked.set_value();
    return std::string("open-1");
  });
  ASSERT_NE(server, nullptr);
  std::thread waiter([&] { forwardToRunningInstance(socket, Json{{"paths", {"/a", "/b"}}, {"wait", true}}, true); });
  // Holds the reset back until the request is in the handler; otherwise the server could be gone
  // before the client had connected.
  asked.get_future().get();
  server.reset();  // the window closed: the waiting program returns too
  waiter.join();
  // Destroying the server also removes its socket file.
  EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
}  // namespace velmaris
