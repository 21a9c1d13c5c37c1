#pragma once
// The platform shell: one window hosting the embedded interface, the bridge
// between the page and the command table, events and native dialogs.
// Everything platform-specific lives behind this interface; the GTK/WebKitGTK
// implementation is gtk_shell.cpp.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_config.h"
#include "asset_table.h"
#include "base/command_table.h"
#include "base/platform.h"
#include "base/result.h"

namespace velmaris {

struct AppContext {
  AppConfig config;
  std::span<const EmbeddedAsset> assets;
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
  // From any thread: brings the window to the front, or closes it.
  virtual void present() = 0;
  virtual void close() = 0;
  // Serves bytes under the asset origin besides the embedded assets: the
  // route answers nullopt for a path it does not know, else the body or why not.
  using FileRoute = std::function<std::optional<Result<std::string>>(std::string_view path)>;
  virtual void setFileRoute(FileRoute route) = 0;
  // Answers the page's requests for texts of chosen folders' files (the
  // bridge's folderTexts). Runs on the command table's pool, never on the
  // window's thread: a request reads megabytes.
  using TextRoute = std::function<Result<std::vector<std::optional<std::string>>>(std::string_view request)>;
  virtual void setTextRoute(TextRoute route) = 0;
};

// Initialises the platform toolkit; nullptr when no display is available.
std::unique_ptr<Shell> createPlatformShell(const ShellOptions& options, int* argc, char*** argv);

// Dialog answers for the test mode of ShellOptions::dialogAnswersFile.
std::optional<std::string> readDialogAnswer(const std::string& answersFile);

}  // namespace velmaris
