#pragma once
// Every command the page can call, registered in one table.
#include "base/command_table.h"
#include "base/platform.h"
#include "native_engine/native_engine_state.h"

namespace velmaris {

struct CommandServices {
  NativeEngineState& engine;
  EventSink& events;
  NativeDialogs& dialogs;
};

// Every command; the blocking ones run on the table's pool, which the table
// joins when it goes, so the services must outlive it.
void registerCommands(CommandTable& table, const CommandServices& services);

// The shell's own dialogs.
void registerDialogCommands(CommandTable& table, NativeDialogs& dialogs);

}  // namespace velmaris
