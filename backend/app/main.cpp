// The executable stays free of the GUI toolkit: `velmaris compare ...` runs
// the large-text engine without loading GTK or WebKit, and everything else
// loads the desktop module that sits next to the executable.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "native_engine/compare_cli.h"

namespace {

constexpr const char* kDesktopModule = "libvelmaris_desktop.so";
constexpr const char* kDesktopEntry = "velmaris_run_desktop";

int runDesktopModule(int argc, char** argv) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto module = (error ? std::filesystem::path(argv[0]).parent_path() : self.parent_path()) / kDesktopModule;
  void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    std::cerr << "velmaris: 画面部分を読み込めませんでした: " << dlerror() << "\n";
    return 1;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kDesktopEntry));
  if (entry == nullptr) {
    std::cerr << "velmaris: 画面部分の入口が見つかりません: " << kDesktopEntry << "\n";
    return 1;
  }
  return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "compare") return velmaris::runCompareCommand(argc - 1, argv + 1);
  return runDesktopModule(argc, argv);
}
