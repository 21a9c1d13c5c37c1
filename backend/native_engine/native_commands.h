#pragma once
#include "app/command_table.h"
#include "app/native_engine_state.h"
#include "app/platform.h"

namespace velmaris {

// The native_* commands of the large-text engine.
void registerNativeEngineCommands(CommandTable& table, NativeEngineState& state, EventSink& events,
                                  NativeDialogs& dialogs);

}  // namespace velmaris
