#pragma once

namespace velmaris {

// `velmaris compare [options] LEFT RIGHT`; args[0] is "compare".
// Exit status 0: no difference, 1: differences, 2: error.
int runCompareCommand(int argc, char** argv);

}  // namespace velmaris
