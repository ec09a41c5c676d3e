// Whole networks: irregular random cities, sections far below the resolution
// of their pressure, flows held at a step of λ.
#include <gtest/gtest.h>

#include <cmath>

#include "gascalc/calculate.hpp"
#include "gascalc/friction.hpp"
#include "netcheck.hpp"
#include "netgen/calcnet.hpp"
#include "randomnet.hpp"

namespace gascalc {
namespace {

void expect_solved(const Network& net, const Outcome& out) {
  ASSERT_TRUE(out.ok) << out.errors.at(0).text;
  EXPECT_TRUE(out.summary.converged);
  EXPECT_LE(out.summary.max_imbalance_m3_h, 1e-9 * out.summary.total_load_m3_h + 1e-300);
  const test::Worst w = test::check(net, out);
  EXPECT_LE(w.imbalance, 1e-9) << w.where;
  EXPECT_LE(w.loop, 1e-9) << w.where;
  EXPECT_LE(w.pressure_law, 1e-9) << w.where;
  EXPECT_LE(w.non_return, 1e-9) << w.where;
  for (const SectionResult& s : out.sections) {
    ASSERT_TRUE(std::isfinite(s.flow_m3_h) && std::isfinite(s.lambda)) << "section " << s.id;
  }
}

// A random connected network either converges with every check holding, or
// is refused for a reason the user can act on.
TEST(RandomCities, ConvergeWithBalanceAndLoopLawOrAreRefused) {
  struct Shape {
    Category category;
    int nodes;
    int seeds;
    double load_scale;
    bool overloaded;  // loads the 3 kPa sources cannot carry above the atmosphere
  };
  const Shape shapes[] = {
      {Category::low, 60, 30, 1, false},      {Category::low, 400, 20, 0.5, false},
      {Category::low, 400, 10, 3, true},      {Category::medium, 400, 20, 1, false},
      {Category::high, 400, 20, 1, false},    {Category::medium, 3000, 3, 0.3, false},
  };
  for (const Shape& sh : shapes) {
    int solved = 0;
    for (int seed = 1; seed <= sh.seeds; ++seed) {
      const Network net = test::random_city({sh.nodes, sh.category, std::uint64_t(seed), sh.load_scale});
      SCOPED_TRACE(testing::Message() << sh.nodes << " nodes, category " << int(sh.category)
                                      << ", seed " << seed << ", loads ×" << sh.load_scale);
      const Outcome out = calculate(net);
      if (!out.ok) {
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_EQ(out.errors[0].problem, Problem::not_deliverable) << out.errors[0].text;
        EXPECT_TRUE(out.nodes.empty());
        continue;
      }
      ++solved;
      expect_solved(net, out);
      EXPECT_LT(out.summary.iterations, 40);
    }
    if (sh.overloaded)
      EXPECT_LE(solved, sh.seeds / 2) << "most of the overloaded networks should be refused";
    else
      EXPECT_GE(solved, sh.seeds / 2) << "most of the networks should be deliverable";
  }
}

// A looped network with sections whose drop is below what a double resolves
// at the network's pressure: 1 m of the widest pipe next to the source, a
// valve entered with a placeholder diameter in a ring, two such valves side
// by side.
Network with_tiny_sections(Category c) {
  Network net;
  net.category = c;
  const bool low = c == Category::low;
  const double q = low ? 4 : 120;
  for (int i = 1; i <= 8; ++i) net.nodes.push_back({i, i >= 3 ? q : 0});
  net.sections = {
      {1, 1, 2, 1.0, 50.0, 0.01},    // 1 m of the widest pipe
      {2, 2, 3, 200, 10.0, 0.01},  {3, 3, 4, 150, 8.2, 0.01},  {4, 4, 5, 180, 8.2, 0.01},
      {5, 5, 6, 0.01, 999.9, 0.01},  // valve with a placeholder diameter, in the ring
      {6, 6, 2, 220, 10.0, 0.01},  {7, 4, 7, 90, 5.0, 0.01},
      {8, 7, 8, 0.01, 999.9, 0.01},  // two valves side by side at the ring's end
      {9, 8, 7, 0.01, 999.9, 0.01},  {10, 8, 3, 300, 4.0, 0.01},
  };
  net.sources = {{1, low ? 3.0 : 300.0}};
  return net;
}

TEST(TinySections, NeitherStallNorVanish) {
  for (Category c : {Category::low, Category::medium, Category::high}) {
    SCOPED_TRACE(int(c));
    const Network net = with_tiny_sections(c);
    const Outcome out = calculate(net);
    expect_solved(net, out);
    EXPECT_LT(out.summary.iterations, 30);
    // the first section carries the whole load; the valves what the ring gives them
    EXPECT_NEAR(out.sections[0].flow_m3_h, out.summary.total_load_m3_h,
                1e-9 * out.summary.total_load_m3_h);
    EXPECT_GT(std::abs(out.sections[4].flow_m3_h), 0);
    // side-by-side identical valves share alike
    EXPECT_NEAR(out.sections[7].flow_m3_h, -out.sections[8].flow_m3_h,
                1e-9 * std::abs(out.sections[7].flow_m3_h));
    // and they really are below a double's resolution at this pressure
    // (absolute: Pa for low pressure, MPa² above)
    const SectionLaw valve(c, net.gas, 0.011, 999.9, 0.01);
    const double p = c == Category::low ? 104325 : std::pow(0.401325, 2);
    EXPECT_LT(std::abs(valve.drop(out.sections[4].flow_m3_h)), 1e-16 * p);
    EXPECT_LT(std::abs(valve.drop(out.sections[7].flow_m3_h)), 1e-16 * p);
  }
}

// The flow that makes the drop fall inside a step of λ is held at the
// boundary; the line search must settle there instead of cycling across it.
TEST(RegimeSteps, FlowHeldAtTheBoundaryConverges) {
  struct Case {
    double boundary_re, roughness_cm;
    const char* name;
  };
  const Case cases[] = {{4000, 0.001, "Re = 4000"}, {23 / 0.002, 0.01, "Re·n/d = 23"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    net.category = Category::medium;
    net.local_loss_percent = 0;
    const SectionLaw a(Category::medium, net.gas, 500, 5.0, c.roughness_cm);
    const SectionLaw b(Category::medium, net.gas, 500, 10.0, c.roughness_cm);
    const double qa = c.boundary_re * 9 * M_PI * 5.0 * net.gas.viscosity_m2_s;
    const double mid = 0.5 * (a.drop(qa) + a.drop(qa * (1 + 1e-12)));
    const double qb = b.flow(mid).flow;
    net.nodes = {{1, 0}, {2, qa + qb}};
    net.sections = {{1, 1, 2, 500, 5.0, c.roughness_cm}, {2, 1, 2, 500, 10.0, c.roughness_cm}};
    net.sources = {{1, 300}};
    const Outcome out = calculate(net);
    expect_solved(net, out);
    EXPECT_TRUE(out.sections[0].at_regime_boundary);
    EXPECT_NEAR(out.sections[0].flow_m3_h, qa, 1e-9 * qa);
    EXPECT_NEAR(out.sections[1].flow_m3_h, qb, 1e-9 * qb);
    EXPECT_LT(out.summary.iterations, 30);
  }
}

// Loads swept so that flows in a loop cross every regime boundary.
TEST(RegimeSteps, LoadsAcrossAllBoundariesConverge) {
  for (double q = 0.5; q < 400; q *= 1.37) {
    Network net;
    net.nodes = {{1, 0}, {2, q * 0.3}, {3, q * 0.5}, {4, q * 0.2}};
    net.sections = {{1, 1, 2, 100, 15.0, 0.01}, {2, 2, 3, 80, 10.0, 0.01},
                    {3, 3, 4, 120, 8.2, 0.01},  {4, 4, 1, 60, 15.0, 0.01},
                    {5, 2, 4, 90, 5.0, 0.01}};
    net.sources = {{1, 3.0}};
    SCOPED_TRACE(q);
    const Outcome out = calculate(net);
    if (!out.ok && out.errors[0].problem == Problem::not_deliverable) break;
    expect_solved(net, out);
    EXPECT_LT(out.summary.iterations, 30);
  }
}

}  // namespace
}  // namespace gascalc

namespace gascalc {
namespace {

// The generated towns: stations at the edge, rings in the centre, valves on
// the coordinates of crossings, second lines beside mains.
TEST(GeneratedCities, SolveWithBalanceAndLoopLaw) {
  struct Case {
    long nodes;
    netgen::Category category;
    int seeds;
  };
  const Case cases[] = {{40, netgen::Category::Low, 6},
                        {700, netgen::Category::Low, 4},
                        {700, netgen::Category::Medium, 4},
                        {700, netgen::Category::High, 4},
                        {3000, netgen::Category::Low, 2}};
  for (const Case& c : cases)
    for (int seed = 1; seed <= c.seeds; ++seed) {
      SCOPED_TRACE(testing::Message() << c.nodes << " nodes, seed " << seed);
      const Network net = netgen::generated_calc_network(c.nodes, c.category, std::uint64_t(seed));
      const Outcome out = calculate(net);
      expect_solved(net, out);
      EXPECT_LT(out.summary.iterations, 40);
    }
}

}  // namespace
}  // namespace gascalc
