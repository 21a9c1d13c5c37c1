// The executable stays free of the GUI toolkit: `velmaris compare ...` runs
// the large-text engine without loading GTK or WebKit, and everything else
// loads the desktop module that sits next to the executable.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>
#include <system_error>

#include "command_line.h"
#include "instance_channel.h"
#include "native_engine/compare_cli.h"
#include "native_engine/folder_compare_cli.h"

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

// Everything that needs no window is decided here: help, version, bad paths,
// and handing the request to a window that is already open.
int main(int argc, char** argv) {
  using namespace velmaris;
  if (argc > 1 && std::string_view(argv[1]) == "compare") return runCompareCommand(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "compare-folders") return runCompareFoldersCommand(argc - 1, argv + 1);
  auto line = parseCommandLine(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (!line) {
    std::cerr << usageText();
    return kExitUsage;
  }
  if (line->help) {
    std::cout << helpText();
    return 0;
  }
  if (line->version) {
    std::cout << versionText();
    return 0;
  }
  auto target = checkOpenPaths(line->paths);
  if (!target) {
    std::cerr << "velmaris: " << target.error() << "\n";
    return kExitUsage;
  }
  // A test or benchmark run always has its own window.
  const bool ownWindow = line->newWindow || line->automation || line->startupProbe;
  if (auto path = instanceSocketPath(); path && !ownWindow) {
    auto forwarded = forwardToRunningInstance(*path, openRequestMessage(*target, line->wait), line->wait);
    if (forwarded.status == ForwardStatus::Opened) return 0;
    if (forwarded.status == ForwardStatus::Failed) {
      std::cerr << "velmaris: " << forwarded.error << "\n";
      return 1;
    }
  }
  return runDesktopModule(argc, argv);
}
