#include "blocking_pool.h"

#include <stdexcept>
#include <string>

namespace velmaris {

void BlockingPool::run(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopping_) throw std::runtime_error(std::string(kPoolStoppedMessage));
  queue_.push_back(std::move(task));
  if (idle_ == 0 && threads_.size() < maxThreads_) {
    try {
      // Room first: a vector that failed to grow with a joinable thread in
      // hand would end the process.
      threads_.reserve(threads_.size() + 1);
      threads_.emplace_back([this] { work(); });
    } catch (...) {
      // Without any thread the task would wait for ever; with one it waits
      // its turn.
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
    }
  }
  wake_.notify_one();
}

void BlockingPool::atShutdown(std::function<void()> stop) {
  std::lock_guard lock(mutex_);
  stops_.push_back(std::move(stop));
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The one place where anything a task lets escape is stopped.
    try {
      task();
    } catch (...) {
    }
    task = nullptr;  // what it holds goes before the next task starts
    lock.lock();
  }
}

void BlockingPool::shutdown() {
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    stops.swap(stops_);
  }
  for (auto& stop : stops) {
    try {
      stop();
    } catch (...) {
    }
  }
  wake_.notify_all();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& thread : threads)
    if (thread.joinable()) thread.join();
}

}  // namespace velmaris
