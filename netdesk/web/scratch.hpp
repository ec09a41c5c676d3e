// The folders of one request's files inside the server's work folder (an
// upload to import, an export, a backup, a migration), named
// "<kind>-<UTC time>-<random>" and removed when the request ends; and, at
// start, those that a server killed in the middle of a request left behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace netdesk::web {

// "20261231-181500": the time in UTC, as it stands in the folders' names.
std::string utc_timestamp(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

class Scratch {
 public:
  // `kind`: one of "import", "export", "backup", "migrate".
  Scratch(const std::filesystem::path& work, std::string_view kind);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes the folders of the work folder that Scratch made and that are
// older than `age` (younger ones may belong to a request of another server
// on the same database). Only a real folder with a name Scratch makes is
// removed, and nothing inside is followed through a symbolic link. Returns
// how many were removed.
std::size_t remove_stale_scratch(const std::filesystem::path& work, std::chrono::seconds age);

}  // namespace netdesk::web
