// Work of a screen that takes seconds (the outage of every section, pipe
// sizing), run on a thread of the server's own while the page polls its
// progress: one job of each kind at a time, for the one database a server
// serves; a second start is refused while the first runs. The job keeps its
// outcome for the page that shows it, until the next start.
#pragma once

#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace netdesk::web {

class Jobs {
 public:
  using Progress = std::function<void(std::size_t done, std::size_t total)>;
  // Returns the outcome; a thrown exception's text becomes the job's error.
  using Work = std::function<std::any(const Progress& progress)>;

  struct Status {
    bool started = false;   // ever, since the server started
    bool running = false;
    std::uint64_t run = 0;  // which start of the server's (from 1): names the outcome a page shows
    std::size_t done = 0, total = 0;
    std::string started_at;  // UTC, "21:04:05"
    std::string error;       // the work threw: what it said
    std::shared_ptr<const std::any> outcome;  // once finished without error
  };

  Jobs() = default;
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;
  ~Jobs();  // waits for the running jobs

  // False, starting nothing, while a job of that kind runs.
  bool start(const std::string& kind, Work work);
  Status status(const std::string& kind) const;

 private:
  struct Job {
    std::thread thread;
    std::atomic<bool> running{false};
    std::uint64_t run = 0;
    std::atomic<std::size_t> done{0}, total{0};
    std::string started_at, error;
    std::shared_ptr<const std::any> outcome;
  };
  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Job>> jobs_;
  std::uint64_t runs_ = 0;
};

// The fragment of a screen that shows a running job: a bar the page's
// script (progress.js) fills from /progress/KIND and a reload when it ends.
std::string progress_bar(const Jobs::Status& status, const std::string& kind, const std::string& what);

}  // namespace netdesk::web
