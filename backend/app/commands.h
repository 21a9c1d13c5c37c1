#pragma once
// Every command the page can call, registered in one table.
#include "base/command_table.h"
#include "base/platform.h"
#include "connection_log.h"
#include "native_engine/native_engine_state.h"
#include "page_folders.h"
#include "updater_commands.h"

namespace velmaris {

struct CommandServices {
  NativeEngineState& engine;
  EventSink& events;
  NativeDialogs& dialogs;
  ConnectionLog& connections;
  const UpdaterSetup& updater;
  PageFolders& pageFolders;
};

// Every command; the blocking ones run on the table's pool, which the table
// joins when it goes, so the services must outlive it.
void registerCommands(CommandTable& table, const CommandServices& services);

// The shell's own dialogs.
void registerDialogCommands(CommandTable& table, NativeDialogs& dialogs);

// The folder comparison's folders: chosen, listed and granted to the page in
// one step, so the page never names a path it may read.
void registerPageFolderCommands(CommandTable& table, NativeDialogs& dialogs, PageFolders& folders);

}  // namespace velmaris
