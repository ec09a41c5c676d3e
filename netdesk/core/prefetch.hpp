// Batches filled on a thread of their own and taken in order by the caller:
// an import's rows read and parsed while the ones before them are written
// into the database (the writing is SQLite's, on one connection, so it
// cannot be spread; the reading beside it can).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace netdesk {

template <typename Batch>
class Prefetch {
 public:
  // fill(batch) fills the batch (it is one used before: fill empties it
  // first) and returns whether more may follow. What it throws is thrown by
  // next() once the batches before are taken.
  explicit Prefetch(std::function<bool(Batch&)> fill) : fill_(std::move(fill)), thread_([this] { produce(); }) {}
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;
  // Stops the filling (a batch under way is finished first) and waits for it.
  ~Prefetch() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // The next batch, nullptr after the last; the one returned before is given back.
  Batch* next() {
    std::unique_lock lock(mutex_);
    if (holding_) {
      holding_ = false;
      ++taken_;
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return filled_ > taken_ || finished_; });
    if (filled_ > taken_) {
      holding_ = true;
      return &slots_[taken_ % kSlots];
    }
    if (error_) std::rethrow_exception(error_);
    return nullptr;
  }

 private:
  // Enough to keep the filling ahead through the writer's uneven pace, few
  // enough that memory stays a few batches whatever the file's size.
  static constexpr std::size_t kSlots = 4;

  void produce() {
    for (bool more = true; more;) {
      std::size_t slot = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || filled_ - taken_ < kSlots; });
        if (stop_) break;
        slot = filled_ % kSlots;
      }
      try {
        more = fill_(slots_[slot]);
      } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
        break;
      }
      {
        std::lock_guard lock(mutex_);
        ++filled_;
      }
      changed_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  std::function<bool(Batch&)> fill_;
  std::array<Batch, kSlots> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0, taken_ = 0;  // batches filled and given back so far
  bool holding_ = false;                // the caller holds slots_[taken_ % kSlots]
  bool stop_ = false, finished_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: started once everything it uses is made
};

}  // namespace netdesk
