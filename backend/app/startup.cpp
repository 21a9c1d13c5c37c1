/*
 * Takes a desktop launch from its arguments to its exit code. The arguments and paths are checked
 * first, then the shell, services and command table are built, any requested comparison is queued,
 * and a server starts listening for later launches. The application context is built on a separate
 * thread with a chosen stack size before the event loop runs. Locals in runDesktop are destroyed
 * in reverse order, so their order of declaration is also the shutdown order.
 */
#include "startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string_view>

#include "command_line.h"
#include "commands.h"
#include "instance_channel.h"
#include "open_requests.h"
#include "native_engine/native_engine_state.h"

namespace velmaris {
namespace {

// A thread's start function takes a single pointer, so input and output travel together. Both
// pointers refer to the caller's stack, which stays valid because the caller joins the thread
// before returning.
struct BuildJob {
  const std::function<AppContext()>* build;
  ContextBuild* out;
};

void* runBuild(void* data) {
  auto* job = static_cast<BuildJob*>(data);
  try {
    job->out->context = (*job->build)();
  } catch (...) {
    job->out->panicked = true;
  }
  return nullptr;
}

}  // namespace

ContextBuild buildContextOnBigStack(const std::function<AppContext()>& build, std::size_t stackBytes) {
  ContextBuild result;
  BuildJob job{&build, &result};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return result;
  pthread_t thread;
  // A refused stack size stops here; the thread is not started with the default size instead.
  bool created = pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
                 pthread_create(&thread, &attr, runBuild, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return result;
  result.threadCreated = true;
  // Joining also makes the thread's writes to result visible here, so it must come before the
  // return.
  pthread_join(thread, nullptr);
  return result;
}

UpdaterSetup updaterSetupFor(const ShellOptions& options, const AppConfig& config, int argc, char** argv) {
  UpdaterSetup setup;
  setup.endpoint = config.updaterEndpoint;
  setup.publicKey = config.updaterPublicKey;
  setup.currentVersion = config.version;
  std::error_code error;
  // The link names the running executable whatever argv[0] says. If it cannot be read, the install
  // folder and restart command are not filled in. Arguments are copied from 1 because the resolved
  // path takes the program name's place.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    setup.installDir = self.parent_path();
    setup.restartCommand.push_back(self.string());
    for (int i = 1; i < argc; ++i) setup.restartCommand.emplace_back(argv[i]);
  }
  // Tests point the updater at a local server; only a WebDriver-driven run may.
  if (options.automation) {
    if (options.updaterEndpoint) setup.endpoint = *options.updaterEndpoint;
    if (options.updaterPublicKey) setup.publicKey = *options.updaterPublicKey;
    if (options.updaterCaFile) setup.caFile = *options.updaterCaFile;
  }
  return setup;
}

ShellOptions parseShellOptions(std::span<char* const> args) {
  ShellOptions options;
  // subspan(1) on an empty span is undefined, hence the test. A line that does not parse gives
  // default options; runDesktop has already refused such a line before calling this.
  auto line = parseCommandLine(args.empty() ? args : args.subspan(1));
  if (!line) return options;
  options.automation = line->automation;
  options.startupProbe = line->startupProbe;
  options.dialogAnswersFile = line->dialogAnswersFile;
  options.updaterEndpoint = line->updaterEndpoint;
  options.updaterPublicKey = line->updaterPublicKey;
  options.updaterCaFile = line->updaterCaFile;
  return options;
}

namespace {

// A later invocation's request: checked again here, since the files may have
// changed on the way.
Result<std::string> openFromAnotherProcess(OpenRequests& requests, Shell& shell, const Json& message,
                                           std::function<void()> whenClosed) {
  auto target = checkOpenPaths(pathsOfOpenRequestMessage(message));
  if (!target) return target.failure();
  // Raised only after the paths pass, but before looking for a request: a later launch without
  // paths just brings the window forward and gets an empty id.
  shell.present();
  if (!*target) return std::string();
  return requests.add(**target, std::move(whenClosed));
}

}  // namespace

int runDesktop(int argc, char** argv) {
  auto line = parseCommandLine(std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
  if (!line) {
    std::cerr << usageText();
    return kExitUsage;
  }
  // Done before the shell exists, so a bad path is reported even without a display.
  auto target = checkOpenPaths(line->paths);
  if (!target) {
    std::cerr << "velmaris: " << target.error() << "\n";
    return kExitUsage;
  }
  ShellOptions options = parseShellOptions(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
  // argc and argv go in by address, so the updater's restart command below uses them as the shell
  // leaves them.
  std::unique_ptr<Shell> shell = createPlatformShell(options, &argc, &argv);
  if (!shell) {
    std::cerr << "velmaris: 画面を表示できません（ディスプレイがありません）\n";
    return 1;
  }
  auto engine = std::make_shared<NativeEngineState>();
  OpenRequests requests(*engine, shell->events());
  // After the state and the shell: going first, the table stops and joins the
  // blocking work while what that work uses still exists.
  ConnectionLog connections;
  const UpdaterSetup updater = updaterSetupFor(options, buildAppConfig(), argc, argv);
  PageFolders pageFolders;
  CommandTable commands;
  registerCommands(commands, CommandServices{*engine, shell->events(), shell->dialogs(), connections, updater, pageFolders});
  registerOpenRequestCommands(commands, requests, pageFolders);
  shell->setFileRoute([&requests, &pageFolders](std::string_view path) {
    // This tests only whether the batch route knew the path. A failed batch is returned as it is
    // and does not fall through to the request files.
    if (auto batch = pageFolders.serve(path)) return batch;
    return requests.fileBytes(path);
  });
  shell->setTextRoute([&pageFolders](std::string_view request) { return pageFolders.texts(request); });
  if (*target) {
    // Waiting for this process's own tab: closing it ends the program.
    std::function<void()> whenClosed;
    if (line->wait) whenClosed = [&shell] { shell->close(); };
    // The event loop is not running yet, so the request waits in the queue until the page takes
    // it.
    if (auto added = requests.add(**target, std::move(whenClosed)); !added) {
      std::cerr << "velmaris: " << added.error() << "\n";
      return kExitUsage;
    }
  }
  // Later invocations hand their requests to this window (the benchmark's
  // probe stays apart from any running window). Goes before the requests.
  std::unique_ptr<InstanceServer> server;
  // Without a socket path the server stays null and this window runs on its own.
  if (auto path = instanceSocketPath(); path && !line->startupProbe)
    server = InstanceServer::listen(*path, [&requests, &shell](const Json& message, std::function<void()> whenClosed) {
      return openFromAnotherProcess(requests, *shell, message, std::move(whenClosed));
    });
  ContextBuild built = buildContextOnBigStack([] { return AppContext{buildAppConfig(), embeddedAssets()}; });
  if (!built.threadCreated) {
    std::cerr << kThreadCreateFailure << "\n";
    // abort ends the process at once, without the destructors that the returns around it run.
    std::abort();
  }
  if (built.panicked || !built.context) {
    std::cerr << "velmaris: アプリケーションの構成を作成できませんでした\n";
    return kContextPanicExitCode;
  }
  // Blocks until the window closes. On return the server goes first, then the command table, while
  // the services they use still exist.
  int code = shell->run(*built.context, commands);
  if (code != 0) std::cerr << "velmaris: イベントループの実行に失敗しました\n";
  return code;
}

}  // namespace velmaris
