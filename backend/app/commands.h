#pragma once
// Every command the page can call, registered in one table.
#include "command_table.h"
#include "native_engine_state.h"
#include "page_folders.h"
#include "platform.h"

namespace velmaris {

struct CommandServices {
  NativeEngineState& engine;
  EventSink& events;
  NativeDialogs& dialogs;
  PageFolders& pageFolders;
};

void registerCommands(CommandTable& table, const CommandServices& services);

}  // namespace velmaris
