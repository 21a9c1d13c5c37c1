#pragma once
// The one pool for blocking work off the main thread: blocking commands,
// their dialogs' follow-ups and comparison jobs. Threads are made when no
// idle one is there, up to a bound, and are all joined at shutdown; nothing
// runs on a detached thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace velmaris {

// Two comparison jobs, their abandon waits and the repository screen's git
// calls stay far below this; beyond it tasks wait for a free thread.
inline constexpr std::size_t kMaxBlockingThreads = 16;

inline constexpr std::string_view kPoolStoppedMessage = "終了処理中のため開始できません";

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t maxThreads = kMaxBlockingThreads) : maxThreads_(maxThreads) {}
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  ~BlockingPool() { shutdown(); }

  // Queues the task. Throws std::runtime_error (kPoolStoppedMessage) once the
  // pool is shutting down, and std::system_error or std::bad_alloc when the
  // pool has no thread and cannot make one; the task then never runs. What a
  // task throws is dropped: tasks report their own failures.
  void run(std::function<void()> task);

  // Runs before the threads are joined at shutdown, to make long tasks end
  // (the engine cancels its jobs here).
  void atShutdown(std::function<void()> stop);

  // Refuses new tasks, runs the stop callbacks, lets the queued tasks run and
  // joins every thread. Must not be called from a task.
  void shutdown();

 private:
  void work();

  const std::size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::vector<std::function<void()>> stops_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace velmaris
