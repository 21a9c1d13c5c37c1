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
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([task = std::move(task), done] {
    // The one place where anything a task lets escape is stopped.
    try {
      task();
    } catch (...) {
    }
    done->store(true);
  });
  workers_.push_back(Worker{std::move(thread), std::move(done)});
}

}  // namespace velmaris
