// A few open connections to the database, lent to one request at a time:
// SQLite connections are not shared between threads, and opening one for
// every request would read the schema again each time.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk::web {

class Pool {
 public:
  explicit Pool(std::filesystem::path file, std::size_t keep = 8) : file_(std::move(file)), keep_(keep) {}

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Database> db) : pool_(&pool), db_(std::move(db)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() { if (db_) pool_->give_back(std::move(db_)); }
    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Database> db_;
  };

  Lease lease();
  const std::filesystem::path& file() const { return file_; }

 private:
  // The last connection back: the server is idle, and its checkpoint puts
  // into the database file what a reader kept in the log.
  void give_back(std::unique_ptr<Database> db);

  std::filesystem::path file_;
  std::size_t keep_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Database>> idle_;
  std::size_t lent_ = 0;
};

}  // namespace netdesk::web
