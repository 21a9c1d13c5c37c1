// Entry of the desktop module loaded by the executable (see main.cpp).
#include "startup.h"

extern "C" __attribute__((visibility("default"))) int velmaris_run_desktop(int argc, char** argv) {
  return velmaris::runDesktop(argc, argv);
}
