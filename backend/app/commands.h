#pragma once
// Every command the page can call, registered in one table.
#include "base/command_table.h"
#include "base/platform.h"
#include "connection_log.h"
#include "native_engine/native_engine_state.h"
#include "updater_commands.h"

namespace velmaris {

struct CommandServices {
  NativeEngineState& engine;
  EventSink& events;
  NativeDialogs& dialogs;
  ConnectionLog& connections;
  const UpdaterSetup& updater;
};

// Every command; the blocking ones run on the table's pool, which the table
// joins when it goes, so the services must outlive it.
void registerCommands(CommandTable& table, const CommandServices& services);

// The shell's own dialogs.
void registerDialogCommands(CommandTable& table, NativeDialogs& dialogs);

}  // namespace velmaris
