// Non-return sources: a source closes where the network's pressure would
// drive gas into it, its node then an ordinary one; hand cases of two and
// three sources, and the threshold load at which a closed source opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gascalc/calculate.hpp"
#include "gascalc/friction.hpp"
#include "gascalc/model.hpp"
#include "netcheck.hpp"
#include "randomnet.hpp"

namespace gascalc {
namespace {

void expect_consistent(const Network& net, const Outcome& out) {
  ASSERT_TRUE(out.ok) << out.errors.at(0).text;
  const test::Worst w = test::check(net, out);
  EXPECT_LE(w.imbalance, 1e-9) << w.where;
  EXPECT_LE(w.loop, 1e-9) << w.where;
  EXPECT_LE(w.pressure_law, 1e-9) << w.where;
  EXPECT_LE(w.non_return, 1e-9) << w.where;
}

bool warned_closed(const Outcome& out, std::int64_t node) {
  return std::any_of(out.warnings.begin(), out.warnings.end(), [&](const Message& m) {
    return m.problem == Problem::source_closed && m.id == node &&
           m.text == "источник " + std::to_string(node) + " закрыт: давление в сети выше его давления";
  });
}

// Source 1 at 300 kPa, a consumer at node 2, source 3 at 280 kPa; the two
// pipes alike. Source 3 opens exactly at the load whose drop along the first
// pipe alone takes node 2 down to 280 kPa.
Network two_sources(double load) {
  Network net;
  net.category = Category::medium;
  net.nodes = {{1, 0}, {2, load}, {3, 0}};
  net.sections = {{1, 1, 2, 1500, 10.0, 0.01}, {2, 2, 3, 1500, 10.0, 0.01}};
  net.sources = {{1, 300}, {3, 280}};
  return net;
}

double opening_load() {
  const Network net = two_sources(0);
  const SectionLaw law(net.category, net.gas, 1500 * 1.1, 10.0, 0.01);
  const double drop = head_of_pressure(net.category, 300) - head_of_pressure(net.category, 280);
  double lo = 0, hi = 1e5;
  for (int k = 0; k < 200; ++k) (law.drop(0.5 * (lo + hi)) < drop ? lo : hi) = 0.5 * (lo + hi);
  return lo;
}

TEST(NonReturnSources, TwoSourcesCloseBelowTheOpeningLoadAndShareAboveIt) {
  const double q_open = opening_load();
  const struct {
    double share;  // of the opening load
    bool closed;
  } cases[] = {{0, true}, {0.5, true}, {0.999, true}, {1.001, false}, {2, false}, {5, false}};
  for (const auto& c : cases) {
    const Network net = two_sources(c.share * q_open);
    SCOPED_TRACE(testing::Message() << "load " << c.share << " of " << q_open);
    const Outcome out = calculate(net);
    expect_consistent(net, out);
    EXPECT_EQ(out.sources[1].closed, c.closed);
    EXPECT_EQ(warned_closed(out, 3), c.closed);
    EXPECT_GE(out.sources[1].flow_m3_h, 0);
    if (c.closed) {
      // all from source 1; node 3 an ordinary node at node 2's pressure, above its own source
      EXPECT_EQ(out.sources[1].flow_m3_h, 0);
      EXPECT_NEAR(out.sources[0].flow_m3_h, net.nodes[1].load_m3_h, 1e-9 * q_open);
      EXPECT_NEAR(out.sections[1].flow_m3_h, 0, 1e-9 * q_open);
      EXPECT_NEAR(out.nodes[2].pressure_kpa, out.nodes[1].pressure_kpa, 1e-9);
      EXPECT_GE(out.nodes[2].pressure_kpa, 280);
    } else {
      EXPECT_GT(out.sources[1].flow_m3_h, 0);
      EXPECT_LT(out.nodes[1].pressure_kpa, 280);
      EXPECT_LT(out.summary.iterations, 40);
    }
  }
}

// The same network allowed to take gas back runs gas into source 3.
TEST(NonReturnSources, ASourceAllowedToTakeGasTakesIt) {
  Network net = two_sources(0.5 * opening_load());
  net.sources[1].non_return = false;
  const Outcome out = calculate(net);
  expect_consistent(net, out);
  EXPECT_FALSE(out.sources[1].closed);
  EXPECT_LT(out.sources[1].flow_m3_h, 0);
  EXPECT_FALSE(warned_closed(out, 3));
}

// Three sources on a line, falling pressures, a ring between the first two:
// each closed source leaves exactly the network without its source record,
// and a closed node's pressure lies at or above its own source's.
TEST(NonReturnSources, ThreeSourcesAClosedOneIsAnOrdinaryNode) {
  const auto net_with = [](double load, const std::vector<Source>& sources) {
    Network net;
    net.category = Category::low;
    net.nodes = {{1, 0}, {2, load}, {3, 0}, {4, load}, {5, 0}, {6, load}};
    net.sections = {{1, 1, 2, 300, 10.0, 0.01}, {2, 2, 3, 300, 8.2, 0.01}, {3, 3, 4, 300, 8.2, 0.01},
                    {4, 4, 5, 300, 8.2, 0.01},  {5, 1, 6, 250, 8.2, 0.01}, {6, 6, 3, 250, 8.2, 0.01}};
    net.sources = sources;
    return net;
  };
  const struct {
    double load;
    std::vector<bool> closed;  // sources at 1, 3, 5
  } cases[] = {{0.5, {false, true, true}}, {2, {false, true, true}}, {25, {false, false, true}},
               {120, {false, false, false}}};
  const std::vector<Source> all = {{1, 3.0}, {3, 2.9}, {5, 2.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "load " << c.load);
    const Network net = net_with(c.load, all);
    const Outcome out = calculate(net);
    expect_consistent(net, out);
    std::vector<Source> open;
    for (std::size_t k = 0; k < all.size(); ++k) {
      EXPECT_EQ(out.sources[k].closed, c.closed[k]) << "source " << all[k].node;
      EXPECT_EQ(warned_closed(out, all[k].node), c.closed[k]);
      if (!c.closed[k]) open.push_back(all[k]);
      else EXPECT_GE(out.nodes[static_cast<std::size_t>(all[k].node - 1)].pressure_kpa, all[k].pressure_kpa);
    }
    const Outcome without = calculate(net_with(c.load, open));
    ASSERT_TRUE(without.ok);
    for (std::size_t i = 0; i < out.nodes.size(); ++i)
      EXPECT_NEAR(out.nodes[i].pressure_kpa, without.nodes[i].pressure_kpa, 1e-9) << "node " << i + 1;
  }
}

// Without any load the network is at rest: the lower sources close, no
// section carries gas and every node stands at the highest source's pressure
// (in absolute terms: there is no flow to be relative to).
TEST(NonReturnSources, ANetworkWithoutLoadIsAtRest) {
  for (Category c : {Category::low, Category::medium}) {
    Network net = two_sources(0);
    net.category = c;
    const double top = c == Category::low ? 3.0 : 300, lower = c == Category::low ? 2.9 : 280;
    net.sources = {{1, top}, {3, lower}};
    net.sections.push_back({3, 1, 3, 900, 8.2, 0.01});  // and a loop
    const Outcome out = calculate(net);
    ASSERT_TRUE(out.ok) << out.errors.at(0).text;
    EXPECT_TRUE(out.sources[1].closed);
    for (const NodeResult& n : out.nodes) EXPECT_NEAR(n.pressure_kpa, top, 1e-9) << n.id;
    for (const SectionResult& s : out.sections) {
      EXPECT_NEAR(s.flow_m3_h, 0, 1e-9) << s.id;
      EXPECT_TRUE(std::isfinite(s.lambda)) << s.id;
    }
    EXPECT_LT(out.summary.iterations, 20);
  }
  // an irregular town of two sources with every load taken off
  for (std::uint64_t seed : {3u, 5u, 8u}) {
    Network town = test::random_city({200, Category::low, seed, 1});
    for (Node& n : town.nodes) n.load_m3_h = 0;
    const Outcome out = calculate(town);
    ASSERT_TRUE(out.ok) << "seed " << seed << ": " << out.errors.at(0).text;
    for (const SectionResult& s : out.sections) ASSERT_NEAR(s.flow_m3_h, 0, 1e-9) << s.id;
  }
}

}  // namespace
}  // namespace gascalc
