// A kept factorization updated for the large changes of a matrix: exact where
// every change is large, a preconditioner that converges where the rest are
// small, and a refusal (factorize instead) where the update would be singular
// or too large.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gascalc/linear.hpp"
#include "gascalc/lowrank.hpp"

namespace gascalc {
namespace {

// A grid of rows joined to their neighbours, in the shape of a network's
// Newton matrix: weights on the joints (an entry listed twice where two pipes
// run in parallel), a few rows grounded; row `leaf` hangs on one joint only.
struct Grid {
  static constexpr int side = 12;
  Pattern pattern;
  std::vector<double> weight;           // per off-diagonal entry
  std::vector<double> ground;           // per row
  std::vector<std::size_t> joint;       // index of each off-diagonal entry in pattern.entries
  int leaf = side * side;

  Grid() {
    const int n = side * side + 1;
    pattern.size = n;
    for (int r = 0; r < n; ++r) pattern.entries.emplace_back(r, r);
    const auto join = [&](int a, int b) {
      joint.push_back(pattern.entries.size());
      pattern.entries.emplace_back(std::max(a, b), std::min(a, b));
    };
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        if (x + 1 < side) join(y * side + x, y * side + x + 1);
        if (y + 1 < side) join(y * side + x, (y + 1) * side + x);
      }
    join(0, 1);  // parallel to the first joint
    join(leaf, side * side - 1);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(0.1, 10);
    for (std::size_t k = 0; k < joint.size(); ++k) weight.push_back(spread(random));
    ground.assign(static_cast<std::size_t>(n), 0.0);
    ground[0] = 50, ground[77] = 3;
  }

  std::vector<double> values() const {
    std::vector<double> v(pattern.entries.size(), 0.0);
    for (std::size_t r = 0; r < ground.size(); ++r) v[r] = ground[r];
    for (std::size_t k = 0; k < joint.size(); ++k) {
      const auto [a, b] = pattern.entries[joint[k]];
      v[static_cast<std::size_t>(a)] += weight[k];
      v[static_cast<std::size_t>(b)] += weight[k];
      v[joint[k]] = -weight[k];
    }
    return v;
  }
};

std::vector<double> right_side(int n) {
  std::vector<double> b(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::sin(1.0 + i) + 0.5;
  return b;
}

// A⁻¹b by a factorization of A itself.
std::vector<double> fresh(const Pattern& p, const std::vector<double>& values, const std::vector<double>& b) {
  auto s = make_sparse_solver();
  s->analyze(p);
  EXPECT_TRUE(s->factorize(values));
  std::vector<double> x(b.size());
  s->solve(b, x);
  return x;
}

double relative_error(const std::vector<double>& x, const std::vector<double>& ref) {
  double e = 0, r = 0;
  for (std::size_t i = 0; i < x.size(); ++i) e = std::max(e, std::abs(x[i] - ref[i])), r = std::max(r, std::abs(ref[i]));
  return e / r;
}

TEST(UpdatedFactor, LargeChangesAreTakenInExactly) {
  const struct {
    const char* name;
    std::vector<std::pair<std::size_t, double>> joints;  // (joint, factor of its weight)
    std::vector<std::pair<std::size_t, double>> grounds;  // (row, new ground)
  } cases[] = {
      {"a joint taken out", {{40, 0}}, {}},
      {"one of two parallel joints out", {{0, 0}}, {}},
      {"both parallel joints out", {{0, 0}, {Grid::side * (Grid::side - 1) * 2, 0}}, {}},
      {"joints held at a tiny slope and others far steeper", {{3, 1e-4}, {17, 1e-4}, {60, 1e3}, {61, 40}}, {}},
      {"a row grounded and a ground released", {{5, 0}}, {{30, 8}, {77, 0}}},
      {"nothing changed", {}, {}},
  };
  Grid grid;
  const std::vector<double> base = grid.values();
  UpdatedFactor factor(make_sparse_solver());
  factor.analyze(grid.pattern);
  ASSERT_TRUE(factor.factorize(base));
  const std::vector<double> b = right_side(grid.pattern.size);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Grid changed = grid;
    for (auto [k, f] : c.joints) changed.weight[k] *= f;
    for (auto [r, g] : c.grounds) changed.ground[r] = g;
    const std::vector<double> values = changed.values();
    ASSERT_TRUE(factor.update(values));
    EXPECT_EQ(factor.terms(), static_cast<int>(c.joints.size() + c.grounds.size()));
    std::vector<double> x(b.size());
    factor.solve(b, x);
    EXPECT_LT(relative_error(x, fresh(grid.pattern, values, b)), 1e-10);
  }
}

// Many updates in turn whose changes recur and drift, more than the columns
// kept: every one exact against its own factorization.
TEST(UpdatedFactor, RecurringTermsStayExactAcrossManyUpdates) {
  Grid grid;
  UpdatedFactor factor(make_sparse_solver());
  factor.analyze(grid.pattern);
  ASSERT_TRUE(factor.factorize(grid.values()));
  const std::vector<double> b = right_side(grid.pattern.size);
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Grid changed = grid;
    for (int t = 0; t < 6; ++t) {
      const std::size_t k = (static_cast<std::size_t>(round) * 3 + random() % 20) % (grid.joint.size() - 1);
      changed.weight[k] *= (t % 2 ? 1e-4 : 7.0);
    }
    const std::vector<double> values = changed.values();
    ASSERT_TRUE(factor.update(values));
    std::vector<double> x(b.size());
    factor.solve(b, x);
    EXPECT_LT(relative_error(x, fresh(grid.pattern, values, b)), 1e-9);
  }
}

TEST(UpdatedFactor, SmallChangesAreLeftToTheConjugateGradients) {
  Grid grid;
  UpdatedFactor factor(make_sparse_solver());
  factor.analyze(grid.pattern);
  ASSERT_TRUE(factor.factorize(grid.values()));
  Grid changed = grid;
  for (std::size_t k = 0; k < changed.weight.size(); ++k) changed.weight[k] *= 1 + 0.2 * std::sin(3.0 * static_cast<double>(k));
  changed.weight[50] = 0;  // and one taken out
  const std::vector<double> values = changed.values();
  ASSERT_TRUE(factor.update(values));
  EXPECT_EQ(factor.terms(), 1);
  const std::vector<double> b = right_side(grid.pattern.size);
  std::vector<double> x(b.size());
  ASSERT_TRUE(solve_near(factor, grid.pattern, values, b, x, 1e-8, 12));
  EXPECT_LT(relative_error(x, fresh(grid.pattern, values, b)), 1e-6);
}

TEST(UpdatedFactor, RefusesASingularOrTooLargeUpdate) {
  Grid grid;
  UpdatedFactor factor(make_sparse_solver());
  factor.analyze(grid.pattern);
  ASSERT_TRUE(factor.factorize(grid.values()));
  Grid cut = grid;
  cut.weight.back() = 0;  // the leaf's only joint: the leaf's row left empty
  EXPECT_FALSE(factor.update(cut.values()));
  Grid many = grid;
  for (std::size_t k = 0; k < 60; ++k) many.weight[k] *= 10;
  EXPECT_FALSE(factor.update(many.values()));
  // Refused, it holds no update: it solves with the factored matrix.
  EXPECT_TRUE(factor.update(grid.values()));
  const std::vector<double> b = right_side(grid.pattern.size);
  std::vector<double> x(b.size());
  factor.solve(b, x);
  EXPECT_LT(relative_error(x, fresh(grid.pattern, grid.values(), b)), 1e-12);
}

}  // namespace
}  // namespace gascalc
