#pragma once
#include <iostream>

namespace velmaris {

// `velmaris compare [options] LEFT RIGHT`; args[0] is "compare".
// Exit status 0: no difference, 1: differences, 2: error.
int runCompareCommand(int argc, char** argv);

// The same with its streams given, for tests.
int runCompare(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in = std::cin);

}  // namespace velmaris
