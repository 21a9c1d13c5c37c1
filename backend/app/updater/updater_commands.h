#pragma once
// The updater's commands for the page: check, download and install with progress events, restart.
#include <filesystem>
#include <string>
#include <vector>

#include "base/command_table.h"
#include "base/platform.h"
#include "connection_log.h"

namespace velmaris {

inline constexpr std::string_view kUpdaterDownloadEvent = "updater://download";

struct UpdaterSetup {
  std::string endpoint;
  /** Base64 of the minisign public-key file; empty turns the updater off. */
  std::string publicKey;
  /** Extra trusted certificates, for tests against a local server. */
  std::string caFile;
  std::string currentVersion;
  std::filesystem::path installDir;
  /** The program and its arguments, started again after an install. */
  std::vector<std::string> restartCommand;
};

/** False, with nothing registered, when the key is empty after trimming or is no minisign key. */
bool registerUpdaterCommands(CommandTable& table, EventSink& events, ConnectionLog& log, const UpdaterSetup& setup);

}  // namespace velmaris
