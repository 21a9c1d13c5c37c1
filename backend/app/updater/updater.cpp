/*
 * Fetches the manifest, downloads the offered package and swaps the program's files for the ones
 * in it. checkForUpdate yields a manifest for downloadAndInstall, which streams the package to
 * disk and to a verifier at once, then passes the file to installPackage. That unpacks into a
 * staging directory, checks the entries and renames them into place. Temporary files live inside
 * the install directory under names with the process id, and scope guards remove them on success
 * and failure alike.
 */
#include "updater.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

namespace velmaris::updater {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPurposeCheck = "update-check";
constexpr std::string_view kPurposeDownload = "update-download";
constexpr std::string_view kUnpackFailed = "更新パッケージを展開できませんでした";
constexpr std::string_view kBadContents = "更新パッケージの中身が正しくありません";
constexpr std::string_view kSaveFailed = "更新パッケージを保存できませんでした";
constexpr std::string_view kReplaceFailed = "プログラムのファイルを置き換えられませんでした";

std::string notWritable(const fs::path& dir) {
  return dir.string() +
         " に書き込めないため、自動で更新できません。パッケージマネージャーで更新するか、新しいパッケージをインストールしてください。";
}

// The directory itself must be writable because files are created in it and renamed over others.
// An installed file that does not exist yet is no obstacle; one that exists but is read-only makes
// the answer false.
bool writable(const fs::path& dir) {
  if (::access(dir.c_str(), W_OK) != 0) return false;
  for (const auto& name : kInstalledFiles) {
    const auto file = dir / name;
    std::error_code error;
    if (fs::exists(file, error) && ::access(file.c_str(), W_OK) != 0) return false;
  }
  return true;
}

/** Runs tar as an argument vector: no shell ever sees the paths. */
bool unpack(const fs::path& archive, const fs::path& into) {
  const std::string tar = "tar";
  const std::string options = "--no-same-owner";
  const std::string extract = "-xzf";
  const std::string directory = "-C";
  std::string archivePath = archive.string();
  std::string target = into.string();
  char* argv[] = {const_cast<char*>(tar.c_str()), const_cast<char*>(options.c_str()), const_cast<char*>(extract.c_str()),
                  archivePath.data(), const_cast<char*>(directory.c_str()), target.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "tar", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Removes a file or a whole directory tree when the scope ends; a path that is already gone is no
// error. Not copyable, so that one path has one owner.
class ScopedRemoval {
 public:
  explicit ScopedRemoval(fs::path path) : path_(std::move(path)) {}
  ~ScopedRemoval() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScopedRemoval(const ScopedRemoval&) = delete;
  ScopedRemoval& operator=(const ScopedRemoval&) = delete;

 private:
  fs::path path_;
};

}  // namespace

Result<std::optional<UpdateManifest>> checkForUpdate(const UpdaterSettings& settings, const ConnectionRecorder& record) {
  std::string body;
  FetchRequest request;
  request.url = settings.endpoint;
  request.limits = settings.manifestLimits;
  request.caFile = settings.caFile;
  request.onConnect = [&](std::string_view host) { record(kPurposeCheck, host); };
  request.onData = [&](std::span<const unsigned char> chunk) {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  };
  if (auto fetched = fetchHttps(request); !fetched) return fetched.failure();
  auto manifest = parseManifest(body);
  if (!manifest) return manifest.failure();
  // No newer version is a success with an empty optional, apart from the failures above. A
  // currentVersion that can't be read as numbers ends here too, since isNewerVersion then says
  // false.
  if (!isNewerVersion(manifest->version, settings.currentVersion)) return std::optional<UpdateManifest>();
  return std::optional<UpdateManifest>(std::move(*manifest));
}

Status downloadAndInstall(const UpdaterSettings& settings, const UpdateManifest& update,
                          const std::function<void(const DownloadEvent&)>& onEvent, const std::atomic<bool>& cancelled,
                          const ConnectionRecorder& record) {
  // Refused before the download, so that nothing is fetched that could not be installed.
  if (!writable(settings.installDir)) return Failure{notWritable(settings.installDir)};
  auto signature = parseSignature(update.signature);
  if (!signature) return signature.failure();
  PackageVerifier verifier(settings.publicKey, *signature);

  const auto package = settings.installDir / (".velmaris-update-" + std::to_string(::getpid()) + ".tar.gz");
  // Set up before the stream opens, so a partial file is removed on every return below; the
  // stream, declared later, is destroyed first and has closed the file by then.
  ScopedRemoval removePackage(package);
  std::ofstream out(package, std::ios::binary | std::ios::trunc);
  if (!out) return Failure{std::string(kSaveFailed)};

  FetchRequest request;
  request.url = update.url;
  request.limits = settings.packageLimits;
  request.caFile = settings.caFile;
  request.cancelled = &cancelled;
  request.onConnect = [&](std::string_view host) { record(kPurposeDownload, host); };
  request.onStart = [&](std::optional<std::uint64_t> length) { onEvent({DownloadEvent::Kind::Started, length, 0}); };
  request.onData = [&](std::span<const unsigned char> chunk) {
    verifier.update(chunk);
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    onEvent({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
    return static_cast<bool>(out);
  };
  if (auto fetched = fetchHttps(request); !fetched) return fetched.failure();
  // Closing flushes what is still buffered, so a full disk may not show up until here; tar also
  // needs the complete file.
  out.close();
  if (!out) return Failure{std::string(kSaveFailed)};
  // Means that the bytes are in; the signature check and the install come after it and can still
  // fail.
  onEvent({DownloadEvent::Kind::Finished, std::nullopt, 0});
  // Nothing of the package is unpacked before its signature holds.
  if (auto verified = verifier.finish(); !verified) return verified;
  return installPackage(package, settings.installDir);
}

Status installPackage(const fs::path& package, const fs::path& installDir) {
  if (!writable(installDir)) return Failure{notWritable(installDir)};
  // Staging sits inside the install directory so that rename() stays within one file system;
  // across file systems it would fail.
  const auto staging = installDir / (".velmaris-staging-" + std::to_string(::getpid()));
  ScopedRemoval removeStaging(staging);
  std::error_code error;
  // create_directory returns false for a directory that already exists, so leftovers under the
  // same process id are cleared first.
  fs::remove_all(staging, error);
  if (!fs::create_directory(staging, error)) return Failure{std::string(kUnpackFailed)};
  if (!unpack(package, staging)) return Failure{std::string(kUnpackFailed)};
  // Only the program's own files are taken, and only as plain files: links and other entries stay behind.
  for (const auto& name : kInstalledFiles) {
    // symlink_status does not follow links, so a link to a regular file is refused. The loop
    // finishes before the first rename, so a package that fails here changes no installed file.
    const auto status = fs::symlink_status(staging / name, error);
    if (error || !fs::is_regular_file(status)) return Failure{std::string(kBadContents)};
  }
  for (const auto& name : kInstalledFiles) {
    const auto staged = staging / name;
    const auto installed = installDir / name;
    struct stat current {};
    // Keeps the permission bits of the file being replaced: 0100750 & 07777 gives 0750. A file not
    // installed yet gets 0755.
    const mode_t mode = ::stat(installed.c_str(), &current) == 0 ? (current.st_mode & 07777) : 0755;
    ::chmod(staged.c_str(), mode);
    // rename() swaps each file in one step: a running program keeps the file it opened.
    if (::rename(staged.c_str(), installed.c_str()) != 0) return Failure{std::string(kReplaceFailed) + ": " + installed.string()};
  }
  return success();
}

}  // namespace velmaris::updater
