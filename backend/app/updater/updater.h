#pragma once
// The update flow: the manifest checked at start, then, when the user agrees, the package
// downloaded beside the program, verified as it arrives, and put in place of the program's files.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "https_fetch.h"
#include "minisign_verify.h"
#include "base/result.h"
#include "update_manifest.h"

namespace velmaris::updater {

/** An update package is the program and its desktop module; anything larger is not one. */
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;
/** The files an update replaces, the module first so that the new program never loads an old one. */
inline const std::vector<std::string> kInstalledFiles = {"libvelmaris_desktop.so", "velmaris"};

struct UpdaterSettings {
  std::string endpoint;
  MinisignPublicKey publicKey;
  std::string currentVersion;
  std::filesystem::path installDir;
  std::string caFile;
  FetchLimits manifestLimits{.connectTimeoutSeconds = 10, .stallSeconds = 15, .totalSeconds = 30, .maxBytes = kMaxManifestBytes};
  FetchLimits packageLimits{.connectTimeoutSeconds = 15, .stallSeconds = 30, .totalSeconds = 0, .maxBytes = kMaxPackageBytes};
};

/** Told of every connection about to open, with what it is for. */
using ConnectionRecorder = std::function<void(std::string_view purpose, std::string_view host)>;

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> contentLength;
  std::uint64_t chunkLength = 0;
};

/** The offered update, or none when the manifest offers nothing newer. */
Result<std::optional<UpdateManifest>> checkForUpdate(const UpdaterSettings& settings, const ConnectionRecorder& record);

Status downloadAndInstall(const UpdaterSettings& settings, const UpdateManifest& update,
                          const std::function<void(const DownloadEvent&)>& onEvent, const std::atomic<bool>& cancelled,
                          const ConnectionRecorder& record);

/** Replaces the installed files with those of a verified package (a gzip-compressed tar archive). */
Status installPackage(const std::filesystem::path& package, const std::filesystem::path& installDir);

}  // namespace velmaris::updater
