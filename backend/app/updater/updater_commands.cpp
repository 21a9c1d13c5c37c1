/*
 * Registers the page's three update commands and keeps what they share. Each handler runs in two
 * stages: the outer lambda reads arguments and returns a closure, which does the slow work on the
 * blocking pool. updater_check stores the offered manifest, updater_download_and_install accepts
 * that offer alone, and updater_restart replaces the process image. The closures hold the shared
 * state by shared_ptr, so it outlives registration; the event sink and the log are captured by
 * reference and must outlive the commands.
 */
#include "updater_commands.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "updater.h"

namespace velmaris {
namespace {

constexpr std::string_view kCheckFailed = "更新を確認できませんでした";
constexpr std::string_view kInstallFailed = "更新をインストールできませんでした";
constexpr std::string_view kNotOffered = "この更新は提供されていません。もう一度更新を確認してください。";
constexpr std::string_view kRestartFailed = "再起動できませんでした。velmaris を起動し直してください。";
/** Time for the reply to reach the page before the process image is replaced. */
constexpr std::chrono::milliseconds kRestartDelay{300};

std::string trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

// settings and restartCommand are filled before the commands are registered and read without the
// lock afterwards; mutex guards offered, which checks and installs may touch from different pool
// threads.
struct UpdaterState {
  updater::UpdaterSettings settings;
  std::vector<std::string> restartCommand;
  std::mutex mutex;
  std::optional<updater::UpdateManifest> offered;
  std::atomic<bool> stopping{false};
};

Json eventJson(const updater::DownloadEvent& event) {
  switch (event.kind) {
    case updater::DownloadEvent::Kind::Started:
      return Json{{"event", "Started"}, {"contentLength", valueOrNull(event.contentLength)}};
    case updater::DownloadEvent::Kind::Progress:
      return Json{{"event", "Progress"}, {"chunkLength", event.chunkLength}};
    case updater::DownloadEvent::Kind::Finished:
      return Json{{"event", "Finished"}};
  }
  return Json{};
}

}  // namespace

bool registerUpdaterCommands(CommandTable& table, EventSink& events, ConnectionLog& log, const UpdaterSetup& setup) {
  const auto key = trimmed(setup.publicKey);
  if (key.empty()) return false;
  auto publicKey = updater::parsePublicKey(key);
  if (!publicKey) return false;
  auto state = std::make_shared<UpdaterState>();
  state->settings.endpoint = setup.endpoint;
  state->settings.publicKey = *publicKey;
  state->settings.currentVersion = setup.currentVersion;
  state->settings.installDir = setup.installDir;
  state->settings.caFile = setup.caFile;
  state->restartCommand = setup.restartCommand;
  // A download in progress at shutdown stops at its next chunk, so that the pool can be joined.
  table.pool().atShutdown([state] { state->stopping = true; });
  const updater::ConnectionRecorder record = [&log](std::string_view purpose, std::string_view host) { log.record(purpose, host); };

  table.addBlocking("updater_check", BlockingFailure{std::string(kCheckFailed), std::nullopt}, [state, record](const CommandArgs&) {
    return [state, record]() -> CommandResult {
      auto checked = updater::checkForUpdate(state->settings, record);
      if (!checked) return checked.failure();
      std::lock_guard lock(state->mutex);
      // Stored even when empty, so a check that finds nothing newer withdraws an earlier offer. A
      // failed check has returned above and leaves the offer as it was.
      state->offered = *checked;
      if (!*checked) return Json{{"available", false}};
      return Json{{"available", true}, {"version", (*checked)->version}, {"notes", (*checked)->notes}};
    };
  });

  table.addBlocking("updater_download_and_install", BlockingFailure{std::string(kInstallFailed), std::nullopt},
                    [state, record, &events](const CommandArgs& args) {
                      // Read before the work is queued, so a missing or mistyped version is
                      // answered as an argument error and not with the install failure prefix.
                      std::string version = args.string("version");
                      return [state, record, &events, version]() -> CommandResult {
                        std::optional<updater::UpdateManifest> offered;
                        {
                          std::lock_guard lock(state->mutex);
                          // Copied out so that the lock is not held for the whole download.
                          offered = state->offered;
                        }
                        // The page names just a version; address and signature come from the
                        // stored offer. The match is by exact text, so "v1.2.0" does not match
                        // "1.2.0".
                        if (!offered || offered->version != version) return Failure{std::string(kNotOffered)};
                        auto installed = updater::downloadAndInstall(
                            state->settings, *offered, [&events](const updater::DownloadEvent& event) { events.emit(kUpdaterDownloadEvent, eventJson(event)); },
                            state->stopping, record);
                        if (!installed) return installed.failure();
                        return Json(nullptr);
                      };
                    });

  table.addBlocking("updater_restart", BlockingFailure{std::string(kRestartFailed), std::nullopt}, [state](const CommandArgs&) {
    return [state]() -> CommandResult {
      if (state->restartCommand.empty()) return Failure{std::string(kRestartFailed)};
      std::this_thread::sleep_for(kRestartDelay);
      std::vector<char*> argv;
      for (auto& arg : state->restartCommand) argv.push_back(arg.data());
      // execv needs the closing null, and takes argv[0] as a path without searching PATH. The
      // pointers lead into restartCommand, which state keeps alive.
      argv.push_back(nullptr);
      // The new program replaces this one in place: same process, new files.
      ::execv(argv[0], argv.data());
      // Reached when execv failed; on success it does not return.
      return Failure{std::string(kRestartFailed)};
    };
  });
  return true;
}

}  // namespace velmaris
