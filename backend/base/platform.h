#pragma once
// What the backend needs from the platform it runs on. The desktop shell
// implements these; tests give their own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

namespace velmaris {

// Pushes events to every window of the page. Safe to call from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // glob patterns such as "*.txt" or "*"
};

// Native dialogs. Answers arrive on the platform's main thread; nullopt when
// the user cancelled.
class NativeDialogs {
 public:
  using PathAnswer = std::function<void(std::optional<std::string> path)>;
  virtual ~NativeDialogs() = default;
  virtual void openFile(std::string title, std::vector<FileFilter> filters, PathAnswer answer) = 0;
  virtual void chooseFolder(std::string title, PathAnswer answer) = 0;
};

}  // namespace velmaris
