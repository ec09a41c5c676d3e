// Batches filled on a thread of their own: every batch taken once and in
// order, the filler's failure thrown where the caller takes the batch after
// the last good one, and a caller that stops early never left waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "netdesk/core/prefetch.hpp"

namespace {

using Batch = std::vector<int>;

struct Case {
  const char* name;
  int batches;       // the filler gives this many, then says there are no more
  int throws_after;  // or throws once it has filled this many (-1: never)
  int taken;         // the caller takes at most this many and leaves (-1: all)
};

TEST(Prefetch, BatchesComeInOrderAndAFailureAfterThem) {
  const Case cases[] = {
      {"one", 1, -1, -1},
      {"more than the slots, reused", 50, -1, -1},
      {"a failure after some", 50, 7, -1},
      {"a failure at once", 50, 0, -1},
      {"the caller leaves early", 1000000, -1, 3},
      {"the caller leaves before the failure", 50, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int filled = 0;
    std::vector<int> seen;
    bool thrown = false;
    {
      netdesk::Prefetch<Batch> prefetch([&](Batch& batch) {
        if (filled == c.throws_after) throw std::runtime_error("filler failed");
        batch.assign({filled * 10, filled * 10 + 1});  // what a batch reused before held is gone
        return ++filled < c.batches;
      });
      try {
        while (Batch* batch = prefetch.next()) {
          seen.insert(seen.end(), batch->begin(), batch->end());
          if (c.taken >= 0 && static_cast<int>(seen.size()) / 2 == c.taken) break;
        }
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "filler failed");
        thrown = true;
      }
    }  // the destructor returns: the filler is stopped, not waited for to the end
    int expected = c.batches;
    if (c.throws_after >= 0) expected = std::min(expected, c.throws_after);
    if (c.taken >= 0) expected = std::min(expected, c.taken);
    std::vector<int> want;
    for (int b = 0; b < expected; ++b) want.insert(want.end(), {b * 10, b * 10 + 1});
    EXPECT_EQ(seen, want);
    EXPECT_EQ(thrown, c.throws_after >= 0 && c.taken < 0);
  }
}

}  // namespace
