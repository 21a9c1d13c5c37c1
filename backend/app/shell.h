#pragma once
// The platform shell: one window hosting the embedded interface, the bridge
// between the page and the command table, events and native dialogs.
// Everything platform-specific lives behind this interface; the GTK/WebKitGTK
// implementation is gtk_shell.cpp.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app_config.h"
#include "asset_table.h"
#include "base/command_table.h"
#include "base/platform.h"
#include "page_folders.h"

namespace velmaris {

struct AppContext {
  AppConfig config;
  std::span<const EmbeddedAsset> assets;
  // Folders granted to the page, served under kPageFolderBatchPrefix.
  const PageFolders* pageFolders = nullptr;
};

struct ShellOptions {
  // Lets a WebDriver session take over the main web view.
  bool automation = false;
  // Test mode for native dialogs: each dialog answers with the first line of
  // this file instead of showing itself (empty file = cancelled).
  std::optional<std::string> dialogAnswersFile;
  // Start-up benchmark: print "first-paint" once the page has painted, then quit.
  bool startupProbe = false;
  // With automation only: the updater's manifest address, public key and an extra trusted
  // certificate, so that tests can run it against a server of their own.
  std::optional<std::string> updaterEndpoint;
  std::optional<std::string> updaterPublicKey;
  std::optional<std::string> updaterCaFile;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual EventSink& events() = 0;
  virtual NativeDialogs& dialogs() = 0;
  // Opens the main window and runs the event loop until it closes.
  virtual int run(const AppContext& context, const CommandTable& commands) = 0;
};

// Initialises the platform toolkit; nullptr when no display is available.
std::unique_ptr<Shell> createPlatformShell(const ShellOptions& options, int* argc, char*** argv);

// Dialog answers for the test mode of ShellOptions::dialogAnswersFile.
std::optional<std::string> readDialogAnswer(const std::string& answersFile);

}  // namespace velmaris
