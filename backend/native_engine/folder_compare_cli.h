#pragma once
#include <iostream>

namespace velmaris {

// `velmaris compare-folders [--summary] [--threads N] LEFT RIGHT`; args[0] is
// "compare-folders". Exit status 0: no difference, 1: differences, 2: error.
int runCompareFoldersCommand(int argc, char** argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace velmaris
