#include "commands.h"

#include "app_config.h"
#include "git/git_commands.h"
#include "native_engine/native_commands.h"

namespace velmaris {

void registerDialogCommands(CommandTable& table, NativeDialogs& dialogs) {
  // The repository screen's folder choice; the answer arrives on the main thread.
  table.addAsync("dialog_choose_folder", [&dialogs](const CommandArgs& args, CommandReply reply) {
    dialogs.chooseFolder(args.string("title"), [reply](std::optional<std::string> path) {
      reply(valueOrNull(path));
    });
  });
}

void registerCommands(CommandTable& table, const CommandServices& services) {
  // Identity of the running program, for the page's about line and for
  // checking the bridge end to end.
  table.add("app_get_info", [](const CommandArgs&) -> CommandResult {
    AppConfig config = buildAppConfig();
    return Json{{"productName", config.productName}, {"version", config.version}, {"identifier", config.identifier}};
  });
  registerDialogCommands(table, services.dialogs);
  registerNativeEngineCommands(table, services.engine, services.events, services.dialogs);
  registerGitCommands(table);
  // The record of every outbound connection, for the page's connection history.
  table.add("app_connection_log", [&connections = services.connections](const CommandArgs&) -> CommandResult {
    return connections.toJson();
  });
  registerUpdaterCommands(table, services.events, services.connections, services.updater);
}

}  // namespace velmaris
