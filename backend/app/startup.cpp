#include "startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string_view>

#include "commands.h"
#include "native_engine/native_engine_state.h"

namespace velmaris {
namespace {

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
  bool created = pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
                 pthread_create(&thread, &attr, runBuild, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return result;
  result.threadCreated = true;
  pthread_join(thread, nullptr);
  return result;
}

UpdaterSetup updaterSetupFor(const ShellOptions& options, const AppConfig& config, int argc, char** argv) {
  UpdaterSetup setup;
  setup.endpoint = config.updaterEndpoint;
  setup.publicKey = config.updaterPublicKey;
  setup.currentVersion = config.version;
  std::error_code error;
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
  constexpr std::string_view kDialogAnswers = "--dialog-answers=";
  for (std::string_view arg : args) {
    if (arg == "--automation") options.automation = true;
    if (arg == "--startup-probe") options.startupProbe = true;
    if (arg.starts_with(kDialogAnswers)) options.dialogAnswersFile = std::string(arg.substr(kDialogAnswers.size()));
    for (auto [prefix, field] : {std::pair{std::string_view("--updater-endpoint="), &options.updaterEndpoint},
                                 std::pair{std::string_view("--updater-public-key="), &options.updaterPublicKey},
                                 std::pair{std::string_view("--updater-ca-file="), &options.updaterCaFile}}) {
      if (arg.starts_with(prefix)) *field = std::string(arg.substr(prefix.size()));
    }
  }
  return options;
}

int runDesktop(int argc, char** argv) {
  ShellOptions options = parseShellOptions(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
  std::unique_ptr<Shell> shell = createPlatformShell(options, &argc, &argv);
  if (!shell) {
    std::cerr << "velmaris: 画面を表示できません（ディスプレイがありません）\n";
    return 1;
  }
  auto engine = std::make_shared<NativeEngineState>();
  // After the state and the shell: going first, the table stops and joins the
  // blocking work while what that work uses still exists.
  ConnectionLog connections;
  const UpdaterSetup updater = updaterSetupFor(options, buildAppConfig(), argc, argv);
  PageFolders pageFolders;
  CommandTable commands;
  registerCommands(commands, CommandServices{*engine, shell->events(), shell->dialogs(), connections, updater, pageFolders});
  ContextBuild built = buildContextOnBigStack([] { return AppContext{buildAppConfig(), embeddedAssets()}; });
  if (!built.threadCreated) {
    std::cerr << kThreadCreateFailure << "\n";
    std::abort();
  }
  if (built.panicked || !built.context) {
    std::cerr << "velmaris: アプリケーションの構成を作成できませんでした\n";
    return kContextPanicExitCode;
  }
  built.context->pageFolders = &pageFolders;
  int code = shell->run(*built.context, commands);
  if (code != 0) std::cerr << "velmaris: イベントループの実行に失敗しました\n";
  return code;
}

}  // namespace velmaris
