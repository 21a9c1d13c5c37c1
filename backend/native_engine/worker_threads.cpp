#include "worker_threads.h"

namespace velmaris {

WorkerThreads::~WorkerThreads() {
  std::list<Worker> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(workers_);
  }
  for (auto& worker : all)
    if (worker.thread.joinable()) worker.thread.join();
}

void WorkerThreads::joinFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerThreads::run(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  joinFinished();
  // The entry exists before its thread: a list that failed to grow with a
  // joinable thread in hand would end the process.
  Worker& worker = workers_.emplace_back(Worker{{}, std::make_shared<std::atomic<bool>>(false)});
  try {
    worker.thread = std::thread([task = std::move(task), done = worker.done] {
      // The one place where anything a task lets escape is stopped.
      try {
        task();
      } catch (...) {
      }
      done->store(true);
    });
  } catch (...) {
    workers_.pop_back();
    throw;
  }
}

}  // namespace velmaris
