/*
 * Lends out database connections, reusing the one returned last or opening another when none is
 * idle, and runs a checkpoint when the last lent one comes back, outside the lock.
 */
#include "netdesk/web/pool.hpp"

namespace netdesk::web {

Pool::Lease Pool::lease() {
  {
    std::lock_guard lock(mutex_);
    ++lent_;
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(db));
    }
  }
  try {
    return Lease(*this, std::make_unique<Database>(Database::open(file_)));
  } catch (...) {
    std::lock_guard lock(mutex_);
    // No Lease exists to give this one back, so the count is taken down here.
    --lent_;
    throw;
  }
}

void Pool::give_back(std::unique_ptr<Database> db) {
  bool idle = false;
  {
    std::lock_guard lock(mutex_);
    idle = --lent_ == 0;
  }
  if (idle) db->checkpoint();
  std::lock_guard lock(mutex_);
  // Beyond keep_ idle connections, the returned one is closed as db goes out of scope.
  if (idle_.size() < keep_) idle_.push_back(std::move(db));
}

}  // namespace netdesk::web
