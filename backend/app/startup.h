#pragma once
// Process start-up: options, the generated application context on its own
// big-stack thread, the command table, and the shell's event loop.
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "shell.h"
#include "updater_commands.h"

namespace velmaris {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr int kContextPanicExitCode = 101;
inline constexpr std::string_view kThreadCreateFailure = "unable to create thread with 8MiB stack";

// Runs build on a thread with an 8 MiB stack and waits for it. Rethrows
// nothing: a throwing build yields the panic flag instead.
struct ContextBuild {
  bool threadCreated = false;
  bool panicked = false;
  std::optional<AppContext> context;
};
ContextBuild buildContextOnBigStack(const std::function<AppContext()>& build,
                                    std::size_t stackBytes = kContextThreadStackBytes);

ShellOptions parseShellOptions(std::span<char* const> args);

// Where the updater looks, what it replaces and how the program starts again.
UpdaterSetup updaterSetupFor(const ShellOptions& options, const AppConfig& config, int argc, char** argv);

int runDesktop(int argc, char** argv);

}  // namespace velmaris
