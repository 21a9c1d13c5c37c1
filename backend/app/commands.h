#pragma once
// Every command the page can call, registered in one table.
#include "base/command_table.h"
#include "native_engine/native_engine_state.h"
#include "base/platform.h"

namespace velmaris {

struct CommandServices {
  NativeEngineState& engine;
  EventSink& events;
  NativeDialogs& dialogs;
};

void registerCommands(CommandTable& table, const CommandServices& services);

}  // namespace velmaris
