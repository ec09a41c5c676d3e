// The threads the calculations beyond one steady state run on: the outage of
// every section and the sizing's batches of candidates. One home for how many
// threads a run takes and for handing out its tasks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gascalc {

// `jobs` threads, or one per core where `jobs` is 0 or less; never more than
// `most` (no more threads than tasks) and never fewer than one.
std::size_t thread_count(int jobs, std::size_t most);

// A fixed set of threads that run one batch of tasks at a time; the calling
// thread works as worker 0. A worker's number stays its own for the pool's
// life, so state kept per worker (a model, an analysed workspace) is touched
// by one thread only.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t size() const { return threads_.size() + 1; }
  // task(worker, k) for every k below `count`, each once, in no set order;
  // returns when all are done.
  void run(std::size_t count, const std::function<void(std::size_t worker, std::size_t k)>& task);

 private:
  void work(std::size_t worker);
  void serve(std::size_t worker);

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t, std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0, next_ = 0, busy_ = 0;
  std::uint64_t batch_ = 0;
  bool stop_ = false;
};

}  // namespace gascalc
