#pragma once
#include <functional>

#include "base/command_table.h"
#include "git_process.h"

namespace velmaris {

// The git_* commands of the read-only repository viewer, run as blocking
// commands on the table's pool.
void registerGitCommands(CommandTable& table);

// The same, with git looked for where `environment` says (tests).
void registerGitCommands(CommandTable& table, std::function<git::GitEnvironment()> environment);

}  // namespace velmaris
