#pragma once
// The update manifest: which version is offered, its notes, and the package for this platform.
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmaris::updater {

/** The manifest key of the packages this build installs. */
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
/** A manifest is a few hundred bytes; the cap only stops a server that sends anything else. */
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string url;
  /** Base64 of the package's minisign signature file. */
  std::string signature;
};

/**
 * Reads `{"version", "notes"?, "pub_date"?, "platforms": {key: {"url", "signature"}}}`.
 * The package address must be HTTPS.
 */
Result<UpdateManifest> parseManifest(std::string_view text, std::string_view platform = kPlatformKey);

/** True when `candidate` is a later dotted version than `current` ("v" prefixes and pre-release tags aside). */
bool isNewerVersion(std::string_view candidate, std::string_view current);

}  // namespace velmaris::updater
