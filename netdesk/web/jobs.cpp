/*
 * Runs long work on threads, one slot per kind, and reports on it. start fills the slot and
 * launches the thread, which writes its progress as it goes and its outcome or error at the end;
 * status copies the slot for progress_bar and the /progress reply. mutex_ guards the map and the
 * final result, while the progress counters are atomics, so reporting progress takes no lock.
 */
#include "netdesk/web/jobs.hpp"

#include <ctime>
#include <exception>

#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"
#include "netdesk/web/json_reply.hpp"

namespace netdesk::web {
namespace {

std::string clock_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &utc);
  return text;
}

}  // namespace

Jobs::~Jobs() {
  // Joined without holding mutex_: a finishing thread takes it to store its result, and the two
  // would wait for each other for good.
  for (auto& [kind, job] : jobs_)
    if (job->thread.joinable()) job->thread.join();
}

bool Jobs::start(const std::string& kind, Work work) {
  std::lock_guard lock(mutex_);
  std::unique_ptr<Job>& job = jobs_[kind];
  if (job && job->running) return false;
  if (job && job->thread.joinable()) job->thread.join();  // finished: only its thread is left
  job = std::make_unique<Job>();
  job->running = true;
  job->run = ++runs_;
  job->started_at = clock_now();
  // The thread keeps a bare pointer: the Job stays until the next start of its kind or the
  // destructor, and both join the thread first.
  Job* j = job.get();
  j->thread = std::thread([this, j, work = std::move(work)] {
    std::shared_ptr<const std::any> outcome;
    std::string error;
    try {
      outcome = std::make_shared<const std::any>(work([j](std::size_t done, std::size_t total) {
        // total is stored first and status reads done first, so a fresh count is not paired with
        // an older total.
        j->total = total;
        j->done = done;
      }));
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "неизвестная ошибка";
    }
    std::lock_guard done_lock(mutex_);
    j->outcome = std::move(outcome);
    j->error = std::move(error);
    j->running = false;
  });
  return true;
}

// A kind never started gives the default Status, with started false. The outcome is shared, so a
// page still holding it keeps it alive when the next start replaces the job.
Jobs::Status Jobs::status(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  const auto it = jobs_.find(kind);
  if (it == jobs_.end() || !it->second) return {};
  const Job& j = *it->second;
  return {true, j.running, j.run, j.done, j.total, j.started_at, j.error, j.outcome};
}

std::string progress_bar(const Jobs::Status& status, const std::string& kind, const std::string& what) {
  // A progress element needs a max above zero, so before the first report, at 0 of 0, the bar gets
  // a max of 1.
  const std::string total = std::to_string(status.total ? status.total : 1);
  return "<div class=\"job\" id=\"job\"><p>" + esc(what) + " (начато в " + esc(status.started_at) +
         " UTC)… <span id=\"job-text\">" + std::to_string(status.done) + " из " + std::to_string(status.total) +
         "</span></p><progress id=\"job-progress\" data-job=\"" + esc(kind) + "\" value=\"" +
         std::to_string(status.done) + "\" max=\"" + total + "\"></progress>"
         "<p><a href=\"\" id=\"job-refresh\">Обновить страницу</a></p></div>\n"
         "<script src=\"/assets/progress.js\"></script>\n";
}

// What the bar shows: read-only, so no token; a kind no screen runs is 404.
void add_progress_routes(Routes& routes) {
  routes.get("/progress/(outages|sizing)", [](Exchange& ex) {
    const Jobs::Status s = ex.app.jobs.status(ex.path_part(1));
    send_json(ex, {{"started", s.started}, {"running", s.running}, {"done", s.done}, {"total", s.total},
                   {"error", s.error}});
  });
}

}  // namespace netdesk::web
