/*
 * Hands out numbered tasks to a fixed set of threads, one batch at a time. The caller publishes a
 * batch under the mutex, wakes the helpers and then draws indices from the same shared counter as
 * they do. It returns once every helper has reported itself idle.
 */
#include "gascalc/parallel.hpp"

#include <algorithm>

namespace gascalc {

std::size_t thread_count(int jobs, std::size_t most) {
  // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = jobs > 0 ? static_cast<std::size_t>(jobs) : cores;
  return std::max<std::size_t>(1, std::min(wanted, most));
}

WorkerPool::WorkerPool(std::size_t threads) {
  for (std::size_t t = 1; t < threads; ++t) threads_.emplace_back([this, t] { serve(t); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t, std::size_t)>& task) {
  {
    const std::lock_guard<std::mutex> g(lock_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    // Counts helpers, not tasks: each must check in for every batch, even if no index is left for
    // it, so none still uses the task pointer after the return.
    busy_ = threads_.size();
    ++batch_;
  }
  wake_.notify_all();
  work(0);
  std::unique_lock<std::mutex> g(lock_);
  done_.wait(g, [this] { return busy_ == 0; });
  task_ = nullptr;
}

// Tasks are taken one at a time under the lock: each is a network solve,
// thousands of times longer than the lock.
void WorkerPool::work(std::size_t worker) {
  for (;;) {
    std::size_t k;
    {
      const std::lock_guard<std::mutex> g(lock_);
      if (next_ >= count_) return;
      k = next_++;
    }
    (*task_)(worker, k);
  }
}

void WorkerPool::serve(std::size_t worker) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      wake_.wait(g, [&] { return stop_ || batch_ != seen; });
      if (stop_) return;
      seen = batch_;
    }
    work(worker);
    {
      const std::lock_guard<std::mutex> g(lock_);
      --busy_;
    }
    done_.notify_one();
  }
}

}  // namespace gascalc
