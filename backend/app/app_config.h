#pragma once
// Build-time identity, window defaults and content-security policy.
#include <string>
#include <string_view>
#include <vector>

namespace velmaris {

struct WindowConfig {
  std::string label;
  std::string entry;
  std::string title;
  int width;
  int height;
  int minWidth;
  int minHeight;
};

struct AppConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  WindowConfig mainWindow;
  std::vector<std::string> bundleIcons;
  std::string contentSecurityPolicy;
  // Build settings: the update manifest's HTTPS address and the minisign public key that signs
  // the packages (the Base64 of its two-line file). An empty key leaves the updater off.
  std::string updaterEndpoint;
  std::string updaterPublicKey;
};

// The origin the embedded interface is served from.
inline constexpr std::string_view kAssetScheme = "app";
inline constexpr std::string_view kAssetOrigin = "app://localhost";
// The origin the page's IPC calls are attributed to.
inline constexpr std::string_view kIpcOrigin = "http://ipc.localhost";
inline constexpr std::string_view kAiEndpoint = "https://api.anthropic.com";
inline constexpr int kOllamaPort = 11434;

std::string buildContentSecurityPolicy();
AppConfig buildAppConfig();

}  // namespace velmaris
