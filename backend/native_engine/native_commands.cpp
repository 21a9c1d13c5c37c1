#include "native_commands.h"

namespace velmaris {

void registerNativeEngineCommands(CommandTable&, NativeEngineState&, EventSink&, NativeDialogs&) {}

}  // namespace velmaris
