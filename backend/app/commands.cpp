#include "commands.h"

#include "app_config.h"
#include "git/git_commands.h"
#include "native_engine/folder_commands.h"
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

void registerPageFolderCommands(CommandTable& table, NativeDialogs& dialogs, PageFolders& folders) {
  // Listing a folder of tens of thousands of files takes a while; it runs on
  // the pool, not on the window's thread the dialog answers on.
  table.addAsync("app_choose_page_folder", [&table, &dialogs, &folders](const CommandArgs& args, CommandReply reply) {
    dialogs.chooseFolder(args.string("title"), [reply, &folders, &table](std::optional<std::string> path) {
      if (!path) return reply(Json(nullptr));
      table.runBlocking(reply, BlockingFailure{"フォルダを読み込めませんでした", std::nullopt},
                        [&folders, chosen = std::move(*path)]() -> CommandResult {
                          auto listing = folders.grant(chosen);
                          if (!listing) return listing.failure();
                          return pageFolderListingJson(*listing);
                        });
    });
  });
  table.add("app_release_page_folder", [&folders](const CommandArgs& args) -> CommandResult {
    folders.release(args.string("token"));
    return Json(nullptr);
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
  registerPageFolderCommands(table, services.dialogs, services.pageFolders);
  registerNativeEngineCommands(table, services.engine, services.events, services.dialogs);
  registerFolderComparisonCommands(table, services.engine, std::make_shared<FolderComparisons>(),
                                   [&folders = services.pageFolders](std::string_view token) { return folders.root(token); });
  registerGitCommands(table);
  // The record of every outbound connection, for the page's connection history.
  table.add("app_connection_log", [&connections = services.connections](const CommandArgs&) -> CommandResult {
    return connections.toJson();
  });
  registerUpdaterCommands(table, services.events, services.connections, services.updater);
}

}  // namespace velmaris
