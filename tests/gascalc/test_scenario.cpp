// Load cases: multiplied loads, changed source pressures and outages give
// what the network changed by hand gives; two results compared record by
// record.
#include <gtest/gtest.h>

#include <cmath>

#include "gascalc/calculate.hpp"
#include "gascalc/scenario.hpp"

namespace gascalc {
namespace {

// Nodes 1 to 4 form the ring and node 5 hangs on node 4 alone. Taking section 11 out still leaves
// every node fed, while taking 14 out cuts node 5 off.
Network ring() {
  Network net;
  net.nodes = {{1, 0}, {2, 20}, {3, 15}, {4, 10}, {5, 8}};
  net.sections = {{10, 1, 2, 200, 10.0, 0.01}, {11, 2, 3, 150, 8.2, 0.01}, {12, 3, 4, 150, 8.2, 0.01},
                  {13, 4, 1, 200, 10.0, 0.01}, {14, 4, 5, 100, 5.0, 0.01}};
  net.sources = {{1, 3.0}};
  return net;
}

// Equality is exact, with no tolerance, so a scenario must reach the solver with the very same
// numbers. A NaN pressure would fail too, since NaN never equals itself; the cases used here leave
// no node without gas.
void expect_same(const Outcome& a, const Outcome& b) {
  ASSERT_TRUE(a.ok) << a.errors.at(0).text;
  ASSERT_TRUE(b.ok) << b.errors.at(0).text;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) EXPECT_EQ(a.nodes[i].pressure_kpa, b.nodes[i].pressure_kpa);
  for (std::size_t j = 0; j < a.sections.size(); ++j) EXPECT_EQ(a.sections[j].flow_m3_h, b.sections[j].flow_m3_h);
}

TEST(Scenario, GivesTheNetworkChangedByHand) {
  const struct {
    const char* name;
    Scenario scenario;
    void (*by_hand)(Network&);
  } cases[] = {
      {"summer, every load ×0.4", {0.4, {}, {}, {}}, [](Network& n) { for (Node& x : n.nodes) x.load_m3_h *= 0.4; }},
      {"a new district at node 5, ×3 on top of ×1.1",
       {1.1, {{5, 3.0}}, {}, {}},
       [](Network& n) {
         // The multipliers apply one after the other, so node 5 goes from 8 to 8.8 and then 26.4.
         // Their order matters under exact comparison, because another grouping may round
         // differently.
         for (Node& x : n.nodes) x.load_m3_h = x.load_m3_h * 1.1 * (x.id == 5 ? 3 : 1);
       }},
      {"the source's lower set point", {1, {}, {{1, 2.5}}, {}}, [](Network& n) { n.sources[0].pressure_kpa = 2.5; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Network hand = ring();
    c.by_hand(hand);
    expect_same(calculate(ring(), c.scenario), calculate(hand));
  }
  Scenario off;
  off.outage.sections = {11};
  // Outages are compared with the overload of calculate that takes an outage directly, not with a
  // section removed by hand.
  expect_same(calculate(ring(), off), calculate(ring(), off.outage));
}

TEST(Scenario, RefusesRecordsNotInTheNetworkAndBadMultipliers) {
  Scenario s;
  s.load_multiplier = -1;
  s.node_loads = {{9, 2.0}, {2, NAN}};
  s.source_pressures = {{3, 2.0}};
  const Outcome out = calculate(ring(), s);
  ASSERT_FALSE(out.ok);
  // All four faults are reported in one go, in the order multiplier, node loads, source pressures.
  // Node 3 exists but has no source, so its pressure is refused as a source record.
  ASSERT_EQ(out.errors.size(), 4u);
  EXPECT_EQ(out.errors[0].subject, Subject::network);
  EXPECT_EQ(out.errors[1].id, 9);
  EXPECT_EQ(out.errors[2].id, 2);
  EXPECT_EQ(out.errors[3].subject, Subject::source);
  EXPECT_EQ(out.errors[3].id, 3);
}

TEST(Compare, DifferencesRecordByRecordAndNoneWhereAPressureIsMissing) {
  const Outcome base = calculate(ring());
  for (const Difference& d : compare(base, base).nodes) EXPECT_EQ(d.difference, 0);
  Scenario s;
  s.load_multiplier = 1.5;
  s.outage.sections = {14};  // node 5 cut off
  const Outcome b = calculate(ring(), s);
  // A node cut off by an outage does not make the calculation fail; it only ends up without a
  // pressure.
  ASSERT_TRUE(b.ok);
  const Comparison c = compare(base, b);
  ASSERT_EQ(c.nodes.size(), base.nodes.size());
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    EXPECT_EQ(c.nodes[i].id, base.nodes[i].id);
    if (c.nodes[i].id == 5) {
      EXPECT_TRUE(std::isnan(c.nodes[i].difference));
    } else {
      EXPECT_EQ(c.nodes[i].difference, b.nodes[i].pressure_kpa - base.nodes[i].pressure_kpa);
    }
  }
  ASSERT_EQ(c.sections.size(), base.sections.size());
  EXPECT_EQ(c.sections[4].difference, -base.sections[4].flow_m3_h);  // the section out carries nothing
  // The largest difference keeps its sign and is chosen by size. Node 5 drops out by itself, as
  // any comparison with NaN is false.
  double largest = 0;
  for (const Difference& d : c.nodes)
    if (std::abs(d.difference) > std::abs(largest)) largest = d.difference;
  EXPECT_EQ(c.largest_pressure_difference_kpa, largest);
  // a record only in one of the two
  Outcome fewer = base;
  // The last node record is node 5, so the comparison must still list it, with NaN on the side
  // that lacks it.
  fewer.nodes.pop_back();
  const Comparison partial = compare(fewer, base);
  ASSERT_EQ(partial.nodes.size(), base.nodes.size());
  EXPECT_EQ(partial.nodes.back().id, 5);
  EXPECT_TRUE(std::isnan(partial.nodes.back().a));
}

}  // namespace
}  // namespace gascalc
