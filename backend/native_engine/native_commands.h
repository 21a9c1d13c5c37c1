#pragma once
#include "base/command_table.h"
#include "native_engine_state.h"
#include "base/platform.h"

namespace velmaris {

// The native_* commands of the large-text engine.
void registerNativeEngineCommands(CommandTable& table, NativeEngineState& state, EventSink& events,
                                  NativeDialogs& dialogs);

}  // namespace velmaris
