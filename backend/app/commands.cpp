#include "commands.h"

#include "app_config.h"
#include "git/git_commands.h"
#include "native_engine/native_commands.h"

namespace velmaris {

void registerCommands(CommandTable& table, const CommandServices& services) {
  // Identity of the running program, for the page's about line and for
  // checking the bridge end to end.
  table.add("app_get_info", [](const CommandArgs&) -> CommandResult {
    AppConfig config = buildAppConfig();
    return Json{{"productName", config.productName}, {"version", config.version}, {"identifier", config.identifier}};
  });
  registerNativeEngineCommands(table, services.engine, services.events, services.dialogs);
  registerGitCommands(table, services.dialogs);
}

}  // namespace velmaris
