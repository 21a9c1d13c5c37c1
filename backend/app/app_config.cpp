/*
 * Assembles the program's configuration by combining fixed names, window sizes and icons with
 * values the build passes in as macros, and with a content-security policy joined from the origins
 * and port declared in the header.
 */
#include "app_config.h"

namespace velmaris {

std::string buildContentSecurityPolicy() {
  const std::string ollama = ":" + std::to_string(kOllamaPort);
  std::string connect = "connect-src 'self' ipc: " + std::string(kIpcOrigin) + " " + std::string(kAiEndpoint) +
                        " http://localhost" + ollama + " http://127.0.0.1" + ollama + " http://[::1]" + ollama;
  const std::string directives[] = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "font-src 'self'",
      connect,
      "img-src 'self' data: blob:",
      "media-src 'self' data: blob:",
      "worker-src 'self' blob:",
      "object-src 'none'",
      "frame-ancestors 'none'",
      "base-uri 'self'",
      "form-action 'self'",
  };
  std::string policy;
  for (const auto& directive : directives) {
    // The separator goes before each directive except the first, because the policy is still empty
    // then. The result has no leading or trailing semicolon.
    if (!policy.empty()) policy += "; ";
    policy += directive;
  }
  return policy;
}

AppConfig buildAppConfig() {
  return AppConfig{
      .productName = "velmaris",
      .version = VELMARIS_VERSION,
      .identifier = "jp.torvanell.velmaris",
      .mainWindow = {.label = "main", .entry = "index.html", .title = "velmaris", .width = 1400, .height = 900,
                     .minWidth = 900, .minHeight = 600},
      .bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"},
      .contentSecurityPolicy = buildContentSecurityPolicy(),
      .updaterEndpoint = VELMARIS_UPDATER_ENDPOINT,
      .updaterPublicKey = VELMARIS_UPDATER_PUBLIC_KEY,
  };
}

}  // namespace velmaris
