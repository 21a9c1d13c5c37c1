#pragma once
#include "app/command_table.h"
#include "app/platform.h"

namespace velmaris {

// The git_* commands of the read-only repository viewer.
void registerGitCommands(CommandTable& table, NativeDialogs& dialogs);

}  // namespace velmaris
