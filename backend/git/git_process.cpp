/*
 * Finds git on a search path, runs it as a child process and returns its output or a readable
 * failure. One request through runGit starts git twice: the first call lists the configured filter
 * settings, the second carries the caller's arguments together with options that override those
 * settings. Both go through runWithGit, which prepares the environment and hands over to
 * runProgram, where the child is spawned, its two pipes are drained in one poll loop and its exit
 * status is collected. Nothing is kept between calls; pipes and child belong to the call that made
 * them.
 */
#include "git_process.h"

#include "base/system_error_text.h"
#include "git_error_text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstring>
#include <memory>

#include "base/utf8.h"

extern char** environ;

namespace velmaris::git {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

// Settings of a repository's own configuration that would run a program or
// reach the network during a read; `-c` outranks every configuration file.
// The first four are the fixed leading options; the rest close the remaining
// doors a crafted repository could use (lazy fetches of a partial clone,
// credential helpers) and keep the a/ b/ prefixes the patch reader relies on.
// Constant data without destructors: a git thread still running while the
// process exits must not read an object that static destruction took away.
constexpr std::array<std::string_view, 17> kLeadingOptions = {
    "--no-pager",
    "-c", "core.fsmonitor=false",
    "-c", "diff.external=",
    "-c", "core.pager=cat",
    "-c", "log.showSignature=false",
    "-c", "protocol.allow=never",
    "-c", "credential.helper=",
    "-c", "diff.noprefix=false",
    "-c", "diff.mnemonicPrefix=false",
};

// Copies the views into strings that a call can extend. The array's declared size has to match its
// entries, because unfilled slots would reach git as empty arguments.
std::vector<std::string> leadingOptions() { return {kLeadingOptions.begin(), kLeadingOptions.end()}; }

// Owns both ends of a pipe and closes whatever is still open on destruction, so the early returns
// of runProgram leak no descriptor. Closing sets the end to -1, which makes a second close
// harmless; copying is deleted because two owners would close the same number.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of programs that other threads start at the same
    // moment. An inherited write end would hold back end of file for the reader.
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read_ >= 0; }
  int readEnd() const { return read_; }
  int writeEnd() const { return write_; }
  void closeRead() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }
  void closeWrite() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

// Remembers whether initialisation succeeded, so that destroy is not called on an object that was
// never set up.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  bool ready = posix_spawn_file_actions_init(&actions) == 0;
  ~SpawnActions() {
    if (ready) posix_spawn_file_actions_destroy(&actions);
  }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  bool ready = posix_spawnattr_init(&attributes) == 0;
  ~SpawnAttributes() {
    if (ready) posix_spawnattr_destroy(&attributes);
  }
};

Failure startFailure(int error) { return Failure{std::string(kGitStartFailedPrefix) + systemErrorText(error)}; }

// stat follows symbolic links, so a link to an executable counts. Directories also pass the X_OK
// test, hence the check for a regular file.
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The variables git reads to pick another repository, configuration, index or
// helper program; the repository is the working directory and nothing else.
bool inheritedVariable(std::string_view entry) { return !entry.starts_with("GIT_"); }

// Inherited GIT_ variables are dropped first and ours appended afterwards, so no name appears
// twice with competing values.
std::vector<std::string> gitEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (inheritedVariable(*entry)) environment.emplace_back(*entry);
  // Never ask for a password, never write the index as a side effect of a
  // read, never fetch missing objects of a partial clone.
  environment.emplace_back("GIT_TERMINAL_PROMPT=0");
  environment.emplace_back("GIT_OPTIONAL_LOCKS=0");
  environment.emplace_back("GIT_NO_LAZY_FETCH=1");
  return environment;
}

Result<ProgramRun> runWithGit(const GitEnvironment& environment, const std::string& program,
                              const std::string& workingDirectory, std::vector<std::string> args) {
  ProgramRequest request;
  request.program = program;
  request.args = std::move(args);
  request.workingDirectory = workingDirectory;
  request.environment = gitEnvironment();
  request.timeout = environment.timeout;
  request.maxOutputBytes = environment.maxOutputBytes;
  auto run = runProgram(request);
  // The executable vanished between the search and the start.
  if (!run && !isExecutableFile(program)) return Failure{std::string(kGitMissingMessage)};
  return run;
}

// Repairs stderr before trimming it, since the text goes into a user-visible message. Empty text
// gets the general message, because explainGitError expects something to explain.
Failure gitError(const ProgramRun& run) {
  std::string message = trimSpace(repairUtf8(run.err));
  return Failure{message.empty() ? std::string(kGitFailedMessage) : explainGitError(message)};
}

}  // namespace

std::string trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(kSpace);
  return std::string(text.substr(begin, end - begin + 1));
}

std::string timeoutMessage(std::chrono::milliseconds timeout) {
  // Whole seconds by integer division: 60000 ms reads as 60, 1500 ms as 1.
  return "git が " + std::to_string(timeout.count() / 1000) + " 秒以内に終了しませんでした";
}

std::string outputLimitMessage(std::size_t limit) {
  return "git の出力が上限の " + std::to_string(limit / (1024 * 1024)) + " MiB を超えました";
}

GitEnvironment GitEnvironment::fromProcess() {
  const char* path = std::getenv("PATH");
  // An unset PATH becomes an empty search path, which findExecutable answers with nothing. The
  // time-out and output limit keep their defaults.
  return GitEnvironment{path != nullptr ? path : ""};
}

std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath) {
  std::size_t start = 0;
  // With <= the entry after a trailing colon is visited too. Once end is the size of the path,
  // start becomes size + 1 and the loop stops.
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    std::string_view dir = searchPath.substr(start, end - start);
    if (dir.starts_with('/')) {
      std::string candidate(dir);
      // Adds a slash only where one is missing: /usr/bin gives /usr/bin/git, and / gives /git.
      if (!candidate.ends_with('/')) candidate += '/';
      candidate += name;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

Result<ProgramRun> runProgram(const ProgramRequest& request) {
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) return startFailure(errno);
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ready || !attributes.ready) return startFailure(ENOMEM);
  posix_spawn_file_actions_t* fa = &actions.actions;
  // The child performs these in order. The pipe ends must be duplicated onto 1 and 2 before
  // everything from 3 upwards is closed; the duplicates do not inherit close-on-exec and so
  // survive the start. Reading stdin gives end of file at once.
  if (posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(fa, out.writeEnd(), 1) != 0 ||
      posix_spawn_file_actions_adddup2(fa, err.writeEnd(), 2) != 0 ||
      posix_spawn_file_actions_addclosefrom_np(fa, 3) != 0 ||
      posix_spawn_file_actions_addchdir_np(fa, request.workingDirectory.c_str()) != 0)
    return startFailure(ENOMEM);
  // Its own process group, so a time-out also ends whatever git started.
  // Signal dispositions and mask of the calling thread are not git's business.
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored SIGPIPE would stay ignored across exec, so it is put back to its default. The empty
  // mask likewise undoes signals blocked in the calling thread.
  sigaddset(&defaults, SIGPIPE);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes.attributes, &unblocked);
  // Group 0 means a new group whose id is the child's own pid; the kill(-pid) below relies on
  // that.
  posix_spawnattr_setpgroup(&attributes.attributes, 0);
  posix_spawnattr_setflags(&attributes.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argvStore;
  argvStore.reserve(request.args.size() + 1);
  argvStore.push_back(request.program);
  argvStore.insert(argvStore.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  // posix_spawn takes mutable char pointers, hence the copies. They are collected after argvStore
  // is complete, as a reallocation would leave earlier pointers dangling.
  for (auto& arg : argvStore) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = request.environment;
  std::vector<char*> envp;
  for (auto& entry : envStore) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int spawned = posix_spawn(&pid, request.program.c_str(), fa, &attributes.attributes, argv.data(), envp.data());
  // posix_spawn returns the error number itself, so errno is not consulted here.
  if (spawned != 0) return startFailure(spawned);
  // The parent has to drop its write ends, or read would never report end of file and the loop
  // would run into the time-out.
  out.closeWrite();
  err.closeWrite();

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  std::optional<Failure> failure;
  pollfd fds[2] = {{out.readEnd(), POLLIN, 0}, {err.readEnd(), POLLIN, 0}};
  // Same order as fds: index 0 is stdout, index 1 is stderr. Polling both together keeps the child
  // from blocking on one full pipe while the other is being read.
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  auto buffer = std::make_unique<char[]>(kReadChunkBytes);
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast truncates, so less than one millisecond left already counts as expired.
    if (left.count() <= 0) {
      failure = Failure{timeoutMessage(request.timeout)};
      break;
    }
    // The cap keeps a very long time-out within int. When poll returns early because of it, the
    // loop computes the remaining time again.
    int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1'000'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = startFailure(errno);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data has to reach the read
      // that returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer.get(), kReadChunkBytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // poll ignores negative descriptors, so the finished stream is skipped while the other
        // goes on. The Pipe still owns the real descriptor and closes it.
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer.get(), static_cast<std::size_t>(n));
    }
    // Checked after a round of reads, so at most two chunks, 128 KiB, are held beyond the limit.
    // Output of exactly the limit is accepted.
    if (run.out.size() + run.err.size() > request.maxOutputBytes) {
      failure = Failure{outputLimitMessage(request.maxOutputBytes)};
      break;
    }
  }
  // Must come before waitpid: until the child is reaped its pid cannot be reused, so the signal
  // reaches the intended group.
  if (failure) ::kill(-pid, SIGKILL);
  int status = 0;
  // Collects the child on the failure path as well, so no zombie stays behind; an interrupted wait
  // is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failure) return *failure;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> baseGitOptions() { return leadingOptions(); }

Result<std::vector<std::string>> filterOverrides(std::string_view names) {
  // Invalid bytes are refused rather than repaired: a repaired name would be a different key and
  // leave the configured filter in force.
  if (firstInvalidUtf8(names) != names.size()) return Failure{std::string(kFilterNamesUnreadableMessage)};
  std::vector<std::string> overrides;
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find('\0', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    // `-c a=b=c` would set a different key than the one configured.
    if (name.find('=') != std::string_view::npos) return Failure{std::string(kFilterNameUnsafeMessage)};
    overrides.emplace_back("-c");
    // filter.x.clean becomes "filter.x.clean=", an empty command, and filter.x.required becomes
    // "filter.x.required=false", so git does not treat the missing filter as an error.
    overrides.push_back(std::string(name) + "=" + (name.ends_with(".required") ? "false" : ""));
  }
  return overrides;
}

Result<std::string> runGit(const GitEnvironment& environment, const std::string& workingDirectory,
                           const std::vector<std::string>& args) {
  auto program = findExecutable("git", environment.searchPath);
  if (!program) return Failure{std::string(kGitMissingMessage)};

  std::vector<std::string> query = leadingOptions();
  // Runs in the same directory as the real call, so it sees the same configuration, included files
  // too. NUL separators keep names with unusual characters intact.
  query.insert(query.end(), {"config", "--includes", "--null", "--name-only", "--get-regexp",
                             "^filter\\..*\\.(clean|smudge|process|required)$"});
  auto configured = runWithGit(environment, *program, workingDirectory, std::move(query));
  if (!configured) return configured.failure();
  std::vector<std::string> overrides;
  // git config exits with 1 when no key matches, which here means there are no filters to
  // override. Any other non-zero status ends the request, since going on would run with filters
  // still configured.
  if (configured->exitCode != 1) {
    if (configured->exitCode != 0) return gitError(*configured);
    auto parsed = filterOverrides(configured->out);
    if (!parsed) return parsed.failure();
    overrides = std::move(*parsed);
  }

  std::vector<std::string> call = leadingOptions();
  // -c is an option of git itself and has to stand before the subcommand, which is the first entry
  // of args.
  call.insert(call.end(), overrides.begin(), overrides.end());
  call.insert(call.end(), args.begin(), args.end());
  auto run = runWithGit(environment, *program, workingDirectory, std::move(call));
  if (!run) return run.failure();
  if (run->exitCode != 0) return gitError(*run);
  // Valid output, the usual case, is moved out without a second copy of what may be a large patch.
  if (firstInvalidUtf8(run->out) == run->out.size()) return std::move(run->out);
  return repairUtf8(run->out);
}

}  // namespace velmaris::git
