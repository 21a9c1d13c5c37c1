#pragma once
#include "base/command_table.h"
#include "base/platform.h"
#include "git_process.h"

namespace velmaris {

// The git_* commands of the read-only repository viewer and the folder dialog
// it opens repositories with.
void registerGitCommands(CommandTable& table, NativeDialogs& dialogs);

// The same, with git looked for where `environment` says (tests).
void registerGitCommands(CommandTable& table, NativeDialogs& dialogs,
                         std::function<git::GitEnvironment()> environment);

}  // namespace velmaris
