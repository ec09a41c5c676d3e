// The workers of an atlas: tasks on threads and tasks in child processes,
// each task's result where its index says whatever order they end in, and a
// task's failure or a child's death reported, never taken for a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "parallel.hpp"

namespace {

// Tasks of very different lengths (a few bytes to well past a pipe's buffer),
// so that the children end out of their order.
std::string bytes_of(std::size_t k) { return std::string((k % 3 == 0 ? 700000 : 10) + k, static_cast<char>('a' + k % 26)); }

TEST(Workers, EachChildsBytesComeBackAtItsIndexOnAnyNumberOfWorkers) {
  for (const int jobs : {1, 2, 5, 32}) {
    const auto made = schemview::make_in_processes(jobs, 12, [](std::size_t k, std::string& out) {
      out = bytes_of(k);
      return true;
    });
    ASSERT_EQ(made.size(), 12U);
    for (std::size_t k = 0; k < made.size(); ++k) {
      ASSERT_TRUE(made[k].bytes) << "jobs " << jobs << ", task " << k << ": " << made[k].error;
      EXPECT_TRUE(*made[k].bytes == bytes_of(k)) << "jobs " << jobs << ", task " << k;
    }
  }
}

struct FailureCase {
  std::string name;
  int jobs;
  std::string error;  // of task 2; the others make their bytes
};

class WorkerFailures : public ::testing::TestWithParam<FailureCase> {};

// Task 2 complains, throws, or its process dies of a signal.
bool failing_task(const std::string& how, std::size_t k, std::string& out) {
  if (k != 2) {
    out = bytes_of(k);
    return true;
  }
  if (how == "complaint") {
    out = "нечем печатать часть 3";
    return false;
  }
  if (how == "throw") throw std::runtime_error("нет памяти");
  std::raise(SIGKILL);
  return true;
}

TEST_P(WorkerFailures, AreReportedForTheirTaskOnly) {
  const FailureCase& c = GetParam();
  const auto made = schemview::make_in_processes(c.jobs, 5, [&](std::size_t k, std::string& out) {
    return failing_task(c.name.substr(0, c.name.find('_')), k, out);
  });
  ASSERT_EQ(made.size(), 5U);
  for (std::size_t k = 0; k < made.size(); ++k) {
    if (k == 2) {
      EXPECT_FALSE(made[k].bytes);
      EXPECT_EQ(made[k].error, c.error);
    } else {
      ASSERT_TRUE(made[k].bytes) << k;
      EXPECT_TRUE(*made[k].bytes == bytes_of(k)) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerFailures,
    ::testing::ValuesIn(std::vector<FailureCase>{
        {"complaint_InAChild", 3, "нечем печатать часть 3"},
        {"complaint_Here", 1, "нечем печатать часть 3"},
        {"throw_InAChild", 3, "нет памяти"},
        {"signal_InAChild", 3, "процесс части 3 завершился по сигналу 9 (не хватило памяти?); попробуйте --jobs 1"},
    }),
    [](const auto& p) { return p.param.name; });

// Each child says when it ran; no two whose memory together passes the budget
// run at once, and one larger than the whole budget still runs (alone).
TEST(Workers, NoMoreAtOnceThanTheMemoryBudgetHolds) {
  const std::vector<std::size_t> memory = {90, 10, 10, 50, 50, 120, 10, 30, 30, 30};
  const std::size_t budget = 100;
  const auto now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  const auto made = schemview::make_in_processes(8, memory.size(), [&](std::size_t, std::string& out) {
    const double from = now();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    out = std::to_string(from) + " " + std::to_string(now());
    return true;
  }, memory, budget);
  std::vector<std::pair<double, double>> ran;
  for (const auto& m : made) {
    ASSERT_TRUE(m.bytes) << m.error;
    const auto space = m.bytes->find(' ');
    ran.emplace_back(std::stod(m.bytes->substr(0, space)), std::stod(m.bytes->substr(space + 1)));
  }
  std::size_t most_at_once = 0;
  for (std::size_t k = 0; k < ran.size(); ++k) {
    std::size_t together = 0, running = 0;  // at the moment task k starts
    for (std::size_t j = 0; j < ran.size(); ++j)
      if (ran[j].first <= ran[k].first && ran[k].first < ran[j].second) {
        together += memory[j];
        ++running;
      }
    if (running > 1) {
      EXPECT_LE(together, budget) << "task " << k << " started beside others";
    }
    most_at_once = std::max(most_at_once, running);
  }
  EXPECT_GT(most_at_once, 1U) << "the budget let nothing run side by side";
}

TEST(Workers, EveryIndexOnceOnThreadsAndAThrowComesBack) {
  std::vector<int> seen(1000, 0);
  schemview::for_each_index(8, seen.size(), [&](std::size_t k) { ++seen[k]; });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1000);
  EXPECT_THROW(schemview::for_each_index(4, 100,
                                         [](std::size_t k) {
                                           if (k == 57) throw std::runtime_error("сбой");
                                         }),
               std::runtime_error);
}

TEST(Workers, CountAsAskedWithinTheTasks) {
  EXPECT_EQ(schemview::worker_count(3, 10), 3U);
  EXPECT_EQ(schemview::worker_count(30, 10), 10U);
  EXPECT_EQ(schemview::worker_count(4, 0), 1U);
  EXPECT_GE(schemview::worker_count(0, 1000), 1U);
}

}  // namespace
