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
  // The folder comparison's folder: the user's choice is listed and granted
  // to the page in one step, so the page never names a path it may read.
  table.addAsync("app_choose_page_folder", [&dialogs = services.dialogs, &folders = services.pageFolders](
                                               const CommandArgs& args, CommandReply reply) {
    dialogs.chooseFolder(args.string("title"), [reply, &folders](std::optional<std::string> path) {
      if (!path) return reply(Json(nullptr));
      replyWithGuard(reply, "フォルダを読み込めませんでした", [&]() -> CommandResult {
        auto listing = folders.grant(*path);
        if (!listing) return listing.failure();
        Json files = Json::array();
        for (const auto& file : listing->files) files.push_back(Json{{"path", file.path}, {"size", file.size}});
        return Json{{"token", listing->token}, {"name", listing->name}, {"files", std::move(files)}};
      });
    });
  });
  table.add("app_release_page_folder", [&folders = services.pageFolders](const CommandArgs& args) -> CommandResult {
    folders.release(args.string("token"));
    return Json(nullptr);
  });
  registerNativeEngineCommands(table, services.engine, services.events, services.dialogs);
  registerGitCommands(table, services.dialogs);
}

}  // namespace velmaris
