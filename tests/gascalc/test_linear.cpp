// The symmetric solve behind the calculation, and the ways of doing it.
#include <gtest/gtest.h>

#include <cmath>

#include "gascalc/calculate.hpp"
#include "gascalc/linear.hpp"
#include "randomnet.hpp"

namespace gascalc {
namespace {

TEST(SymmetricSolver, SumsRepeatedEntriesAndRefusesAnIndefiniteMatrix) {
  // [4 1 0; 1 3 1; 0 1 2] with the (1,0) entry given in two halves
  Pattern p{3, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 0}}};
  for (auto make : {make_sparse_solver, make_dense_solver, make_cholmod_solver}) {
    auto s = make();
    if (!s) continue;  // built without CHOLMOD
    s->analyze(p);
    // Values follow the order of the pattern's entries, so the second and the last, 0.5 each, must
    // add up to the 1 at (1,0).
    ASSERT_TRUE(s->factorize(std::vector<double>{4, 0.5, 3, 1, 2, 0.5}));
    std::vector<double> x(3);
    // By rows: 4 + 1 = 5, 1 + 3 + 1 = 5, 1 + 2 = 3.
    s->solve(std::vector<double>{5, 5, 3}, x);  // solution (1, 1, 1)
    for (double v : x) EXPECT_NEAR(v, 1, 1e-14);
    // Only values change, so the analysis is reused; eliminating the first row leaves the pivot −3
    // − 1²/1 = −4, hence not positive definite.
    EXPECT_FALSE(s->factorize(std::vector<double>{1, 0.5, -3, 1, 2, 0.5}));
  }
}

TEST(SymmetricSolver, EveryFactorizationGivesTheSameNetwork) {
  for (Category c : {Category::low, Category::medium}) {
    const Network net = test::random_city({250, c, 7, 0.5});
    const Outcome a = calculate(net);
    ASSERT_TRUE(a.ok);
    for (LinearSolver other : {LinearSolver::dense, LinearSolver::cholmod}) {
      SCOPED_TRACE(static_cast<int>(other));
      Options o;
      o.linear = other;
      const Outcome b = calculate(net, o);
      // The loops below index b by the sizes of a, so a failed b must stop the test here.
      ASSERT_TRUE(b.ok);
      for (std::size_t i = 0; i < a.nodes.size(); ++i)
        EXPECT_NEAR(a.nodes[i].pressure_kpa, b.nodes[i].pressure_kpa, 1e-9);
      // The flow tolerance scales with the network's total load, while the pressure tolerance is
      // absolute.
      for (std::size_t j = 0; j < a.sections.size(); ++j)
        EXPECT_NEAR(a.sections[j].flow_m3_h, b.sections[j].flow_m3_h, 1e-9 * a.summary.total_load_m3_h);
    }
  }
}

}  // namespace
}  // namespace gascalc
