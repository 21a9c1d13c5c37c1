#include "git_commands.h"

namespace velmaris {

void registerGitCommands(CommandTable&, NativeDialogs&) {}

}  // namespace velmaris
