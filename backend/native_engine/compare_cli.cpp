#include "compare_cli.h"

#include <iostream>

namespace velmaris {

int runCompareCommand(int, char**) {
  std::cerr << "比較コマンドはまだ使用できません\n";
  return 2;
}

}  // namespace velmaris
