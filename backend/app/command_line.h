#pragma once
// What `velmaris [options] [LEFT RIGHT | PATCH]` asks for, decided before any
// window exists: help and version need no display, and a bad path stops the
// program with its message.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace velmaris {

inline constexpr int kExitUsage = 2;

struct CommandLine {
  bool help = false;
  bool version = false;
  // Opens its own window even when one is already running.
  bool newWindow = false;
  // Returns only once the user closed the opened tab (or the window).
  bool wait = false;
  // Internal: test and benchmark modes of the shell.
  bool automation = false;
  bool startupProbe = false;
  std::optional<std::string> dialogAnswersFile;
  // Internal, honoured with automation only: the updater against a test server.
  std::optional<std::string> updaterEndpoint;
  std::optional<std::string> updaterPublicKey;
  std::optional<std::string> updaterCaFile;
  std::vector<std::string> paths;
};

// The arguments after the program name; nullopt for a usage error.
std::optional<CommandLine> parseCommandLine(std::span<char* const> args);

enum class OpenKind { TextPair, Patch, Folders };

// What the window opens: two files, one patch file (left only) or two folders,
// as absolute paths.
struct OpenTarget {
  OpenKind kind = OpenKind::TextPair;
  std::string left;
  std::string right;
};

// Checks the given paths (none, one patch, or a pair of files or folders);
// nullopt when none were given.
Result<std::optional<OpenTarget>> checkOpenPaths(const std::vector<std::string>& paths);

// Whether the name ends as a patch file does (.patch, .diff).
bool isPatchFileName(std::string_view path);

// The request a later invocation hands to the running program, and back.
// Paths travel as given by checkOpenPaths and are checked again on arrival.
Json openRequestMessage(const std::optional<OpenTarget>& target, bool wait);
std::vector<std::string> pathsOfOpenRequestMessage(const Json& message);

std::string usageText();
std::string helpText();
std::string versionText();

}  // namespace velmaris
