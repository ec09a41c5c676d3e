// The screens' jobs: one of a kind at a time (a second start refused while
// the first runs, another kind free), the progress as the work reports it,
// the outcome or the error kept until the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "netdesk/web/jobs.hpp"

namespace {

using netdesk::web::Jobs;

Jobs::Status ended(const Jobs& jobs, const std::string& kind) {
  for (int i = 0; i < 5000; ++i) {
    const Jobs::Status s = jobs.status(kind);
    if (!s.running) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << kind << " still running";
  return jobs.status(kind);
}

TEST(Jobs, OneOfAKindAtATimeWithItsProgressAndOutcome) {
  Jobs jobs;
  EXPECT_FALSE(jobs.status("outages").started);
  std::promise<void> release;
  std::promise<void> reported;
  std::shared_future<void> go = release.get_future().share();
  ASSERT_TRUE(jobs.start("outages", [&](const Jobs::Progress& progress) -> std::any {
    progress(3, 10);
    reported.set_value();
    go.wait();
    return 42;
  }));
  reported.get_future().wait();
  Jobs::Status s = jobs.status("outages");
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.done, 3u);
  EXPECT_EQ(s.total, 10u);
  EXPECT_EQ(s.run, 1u);
  EXPECT_FALSE(jobs.start("outages", [](const Jobs::Progress&) -> std::any { return 0; })) << "refused while running";
  ASSERT_TRUE(jobs.start("sizing", [](const Jobs::Progress&) -> std::any { return std::string("другой"); }));
  EXPECT_EQ(std::any_cast<std::string>(*ended(jobs, "sizing").outcome), "другой");
  release.set_value();
  s = ended(jobs, "outages");
  ASSERT_TRUE(s.outcome);
  EXPECT_EQ(std::any_cast<int>(*s.outcome), 42);
  EXPECT_EQ(s.error, "");

  // a failed run keeps its error, not the outcome before it; its number is the next
  ASSERT_TRUE(jobs.start("outages", [](const Jobs::Progress&) -> std::any {
    throw std::runtime_error("база данных занята");
  }));
  s = ended(jobs, "outages");
  EXPECT_EQ(s.error, "база данных занята");
  EXPECT_FALSE(s.outcome);
  EXPECT_EQ(s.run, 3u);  // the refused start took no number
}

// A job still running when its owner goes (the server stopping) is waited for.
TEST(Jobs, TheOwnerWaitsForARunningJob) {
  std::atomic<bool> finished{false};
  {
    Jobs jobs;
    ASSERT_TRUE(jobs.start("outages", [&](const Jobs::Progress&) -> std::any {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
      return {};
    }));
  }
  EXPECT_TRUE(finished);
}

}  // namespace
