#pragma once
// Small files on disk and fakes of the platform for the engine's tests.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/platform.h"
#include "test_support/temp_dir.h"

namespace velmaris::testing_support {

using test_support::TempDir;

// Collects every event; waits for one that satisfies a condition.
class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
    changed_.notify_all();
  }
  std::vector<Json> payloads() {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (auto& [name, payload] : events_) out.push_back(payload);
    return out;
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [name, payload] : events_) out.push_back(name);
    return out;
  }
  template <class Pred>
  bool waitFor(Pred pred) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (auto& [name, payload] : events_)
        if (pred(payload)) return true;
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Answers each dialog with the next queued answer; remembers what was asked.
class FakeDialogs final : public NativeDialogs {
 public:
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> titles;
  std::vector<std::vector<FileFilter>> filters;

  void openFile(std::string title, std::vector<FileFilter> f, PathAnswer answer) override {
    titles.push_back(title);
    filters.push_back(f);
    auto next = answers.empty() ? std::nullopt : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    answer(next);
  }
  void chooseFolder(std::string, PathAnswer answer) override { answer(std::nullopt); }
};

}  // namespace velmaris::testing_support
