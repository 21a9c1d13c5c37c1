#pragma once
// The blocking pool of the engine: each task gets a thread of its own (jobs
// are admitted two at a time, so the count stays small); finished threads are
// joined on the next submission and all of them when the pool goes away.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace velmaris {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads();

  // Throws std::system_error when no thread can be made and std::bad_alloc
  // when the pool cannot grow; the task then never runs. A task runs without
  // any lock of the pool; what it throws is dropped, so tasks report their own
  // failures.
  void run(std::function<void()> task);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void joinFinished();

  std::mutex mutex_;
  std::list<Worker> workers_;
};

}  // namespace velmaris
