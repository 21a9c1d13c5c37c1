#include <string_view>

#include "native_engine/compare_cli.h"
#include "startup.h"

int main(int argc, char** argv) {
  // `velmaris compare ...` runs the large-text engine without a display.
  if (argc > 1 && std::string_view(argv[1]) == "compare") return velmaris::runCompareCommand(argc - 1, argv + 1);
  return velmaris::runDesktop(argc, argv);
}
