#include "startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "commands.h"
#include "native_engine_state.h"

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

ShellOptions parseShellOptions(std::span<char* const> args) {
  ShellOptions options;
  constexpr std::string_view kDialogAnswers = "--dialog-answers=";
  for (std::string_view arg : args) {
    if (arg == "--automation") options.automation = true;
    if (arg == "--startup-probe") options.startupProbe = true;
    if (arg.starts_with(kDialogAnswers)) options.dialogAnswersFile = std::string(arg.substr(kDialogAnswers.size()));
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
  PageFolders pageFolders;
  CommandTable commands;
  registerCommands(commands, CommandServices{*engine, shell->events(), shell->dialogs(), pageFolders});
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
