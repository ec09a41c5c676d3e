// Sections and sources out of service: the nodes they alone fed are cut off,
// the rest is the network without them; the outage of each section in turn,
// warm-started on a pool of threads, gives what each case solved alone gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "netgen/calcnet.hpp"
#include "gascalc/calculate.hpp"
#include "gascalc/outages.hpp"
#include "netcheck.hpp"
#include "randomnet.hpp"

namespace gascalc {
namespace {

// A ring fed from source 1 with a spur 4–5–6 off node 4, and a second source
// at node 7 joined to node 3.
Network ring_with_spur() {
  Network net;
  net.min_pressure_kpa = 2.0;
  net.nodes = {{1, 0}, {2, 20}, {3, 15}, {4, 10}, {5, 8}, {6, 6}, {7, 0}};
  net.sections = {{10, 1, 2, 200, 10.0, 0.01}, {11, 2, 3, 150, 8.2, 0.01}, {12, 3, 4, 150, 8.2, 0.01},
                  {13, 4, 1, 200, 10.0, 0.01}, {14, 4, 5, 100, 5.0, 0.01}, {15, 5, 6, 100, 4.0, 0.01},
                  {16, 7, 3, 300, 8.2, 0.01}};
  net.sources = {{1, 3.0}, {7, 2.9}};
  return net;
}

Network without(Network net, std::vector<std::int64_t> sections, std::vector<std::int64_t> nodes,
                std::vector<std::int64_t> sources) {
  const auto in = [](const std::vector<std::int64_t>& v, std::int64_t id) {
    return std::find(v.begin(), v.end(), id) != v.end();
  };
  std::erase_if(net.sections, [&](const Section& s) { return in(sections, s.id); });
  std::erase_if(net.nodes, [&](const Node& n) { return in(nodes, n.id); });
  std::erase_if(net.sources, [&](const Source& s) { return in(sources, s.node); });
  return net;
}

TEST(Outage, WhatIsLeftIsTheNetworkWithoutTheRecordsOut) {
  const struct {
    const char* name;
    Outage outage;
    std::vector<std::int64_t> cut;  // the nodes cut off
  } cases[] = {
      {"a ring section", {{11}, {}}, {}},
      {"the spur's head", {{14}, {}}, {5, 6}},
      {"the spur's end", {{15}, {}}, {6}},
      {"the second source", {{}, {7}}, {}},
      {"the second source's only section", {{16}, {}}, {}},
      {"both ring sections at node 1 and the second source", {{10, 13}, {7}}, {2, 3, 4, 5, 6, 7}},
  };
  const Network net = ring_with_spur();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = calculate(net, c.outage);
    ASSERT_TRUE(out.ok) << out.errors.at(0).text;
    double cut_load = 0;
    for (std::size_t i = 0; i < net.nodes.size(); ++i) {
      const bool cut = std::find(c.cut.begin(), c.cut.end(), net.nodes[i].id) != c.cut.end();
      EXPECT_EQ(out.nodes[i].supplied, !cut) << "node " << net.nodes[i].id;
      EXPECT_EQ(std::isnan(out.nodes[i].pressure_kpa), cut) << "node " << net.nodes[i].id;
      if (cut) cut_load += net.nodes[i].load_m3_h;
    }
    EXPECT_EQ(out.summary.nodes_cut_off, static_cast<int>(c.cut.size()));
    EXPECT_DOUBLE_EQ(out.summary.load_cut_off_m3_h, cut_load);
    EXPECT_EQ(std::count_if(out.warnings.begin(), out.warnings.end(),
                            [](const Message& m) { return m.problem == Problem::cut_off; }),
              static_cast<long>(c.cut.size()));
    for (const SourceResult& s : out.sources)
      if (!s.in_service) {
        EXPECT_EQ(s.flow_m3_h, 0);
      }
    // The rest: as if the records out and the nodes cut off were never there.
    std::vector<std::int64_t> cut_sections = c.outage.sections;
    for (const Section& s : net.sections)
      if (std::find(c.cut.begin(), c.cut.end(), s.node1) != c.cut.end()) cut_sections.push_back(s.id);
    const Network rest = without(net, cut_sections, c.cut, c.outage.sources);
    const Outcome ref = calculate(rest);
    if (rest.sections.empty()) continue;  // only the source's own node is left
    ASSERT_TRUE(ref.ok) << ref.errors.at(0).text;
    for (const NodeResult& r : ref.nodes) {
      const auto it = std::find_if(out.nodes.begin(), out.nodes.end(), [&](auto& n) { return n.id == r.id; });
      EXPECT_NEAR(it->pressure_kpa, r.pressure_kpa, 1e-9) << "node " << r.id;
    }
    for (const SectionResult& r : ref.sections) {
      const auto it =
          std::find_if(out.sections.begin(), out.sections.end(), [&](auto& s) { return s.id == r.id; });
      EXPECT_NEAR(it->flow_m3_h, r.flow_m3_h, 1e-9 * 100) << "section " << r.id;
    }
  }
}

TEST(Outage, RecordsNotInTheNetworkAreRefusedByName) {
  const Outcome out = calculate(ring_with_spur(), Outage{{11, 99}, {2, 77}});
  ASSERT_FALSE(out.ok);
  ASSERT_EQ(out.errors.size(), 3u);
  EXPECT_EQ(out.errors[0].problem, Problem::unknown_outage);
  EXPECT_EQ(out.errors[0].id, 99);
  EXPECT_EQ(out.errors[1].subject, Subject::source);
  EXPECT_EQ(out.errors[1].id, 2);  // a node, but no source
  EXPECT_EQ(out.errors[2].id, 77);
}

void expect_same_case(const OutageCase& got, const Outcome& alone) {
  ASSERT_TRUE(got.solved) << got.error;
  EXPECT_EQ(got.nodes_cut_off, alone.summary.nodes_cut_off);
  EXPECT_NEAR(got.load_cut_off_m3_h, alone.summary.load_cut_off_m3_h, 1e-9 * (1 + alone.summary.total_load_m3_h));
  if (!alone.ok) {  // below the atmosphere somewhere
    EXPECT_FALSE(got.deliverable);
    return;
  }
  EXPECT_TRUE(got.deliverable);
  EXPECT_EQ(got.nodes_below_min, alone.summary.nodes_below_min);
  EXPECT_NEAR(got.lowest_pressure_kpa, alone.summary.lowest_pressure_kpa, 1e-6);
  if (std::abs(got.lowest_pressure_kpa - alone.summary.lowest_pressure_kpa) < 1e-12) {
    EXPECT_EQ(got.lowest_node, alone.summary.lowest_node);
  }
}

// Every section of irregular networks in turn, against the same outage
// solved cold and alone; the ranking worst first; one thread or several alike.
TEST(OutageOfEachSection, EqualsEachCaseSolvedAloneOnIrregularNetworks) {
  std::vector<Network> nets;
  for (std::uint64_t seed : {1u, 2u, 3u}) nets.push_back(test::random_city({120, Category::low, seed, 0.5}));
  nets.push_back(test::random_city({150, Category::medium, 4, 1}));
  nets.push_back(netgen::generated_calc_network(300, netgen::Category::Low, 7));
  for (Network& net : nets) {
    if (!net.min_pressure_kpa) net.min_pressure_kpa = net.category == Category::low ? 1.5 : 100;
    SCOPED_TRACE(testing::Message() << net.nodes.size() << " nodes, " << net.sources.size() << " sources");
    OutageRun run;
    run.jobs = 4;
    std::size_t reported = 0;
    run.progress = [&](std::size_t done, std::size_t total) {
      EXPECT_EQ(done, reported + 1);
      EXPECT_EQ(total, net.sections.size());
      reported = done;
    };
    const OutageStudy study = outage_of_each_section(net, run);
    ASSERT_TRUE(study.ok) << study.errors.at(0).text;
    ASSERT_EQ(study.cases.size(), net.sections.size());
    EXPECT_EQ(reported, net.sections.size());
    for (const OutageCase& c : study.cases) {
      SCOPED_TRACE(testing::Message() << "section " << c.section);
      expect_same_case(c, calculate(net, Outage{{c.section}, {}}));
    }
    for (std::size_t k = 1; k < study.cases.size(); ++k) {
      const OutageCase &a = study.cases[k - 1], &b = study.cases[k];
      if (a.solved == b.solved && a.deliverable == b.deliverable) {
        EXPECT_GE(a.load_cut_off_m3_h + a.load_below_min_m3_h, b.load_cut_off_m3_h + b.load_below_min_m3_h);
      }
    }
    run.jobs = 1;
    run.progress = nullptr;
    const OutageStudy one = outage_of_each_section(net, run);
    ASSERT_EQ(one.cases.size(), study.cases.size());
    for (std::size_t k = 0; k < one.cases.size(); ++k) {
      EXPECT_EQ(one.cases[k].section, study.cases[k].section);
      EXPECT_EQ(one.cases[k].lowest_pressure_kpa, study.cases[k].lowest_pressure_kpa);
    }
  }
}

// A town large enough that each thread keeps the base state's system
// factorized and solves its cases' steps through it: a sample of sections
// (every k-th: trees, loops, centre and outskirts) against each outage solved
// cold and alone.
TEST(OutageOfEachSection, LargeTownCasesThroughTheBaseFactorizationEqualTheirColdSolves) {
  for (netgen::Category category : {netgen::Category::Low, netgen::Category::Medium}) {
    Network net = netgen::generated_calc_network(15000, category, 3);
    if (!net.min_pressure_kpa) net.min_pressure_kpa = net.category == Category::low ? 1.5 : 100;
    SCOPED_TRACE(testing::Message() << net.nodes.size() << " nodes, " << net.sources.size() << " sources");
    OutageRun run;
    run.jobs = 3;
    for (std::size_t j = 0; j < net.sections.size(); j += net.sections.size() / 24) run.sections.push_back(net.sections[j].id);
    // Beside the sample: the sections at a source, and parallel pairs (one of
    // two sections between the same nodes).
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> joined;
    std::size_t parallel = 0;
    for (const Section& s : net.sections) {
      const bool at_source = std::any_of(net.sources.begin(), net.sources.end(),
                                         [&](const Source& src) { return src.node == s.node1 || src.node == s.node2; });
      const auto [it, fresh] = joined.emplace(std::minmax(s.node1, s.node2), s.id);
      if (!fresh && parallel < 4) run.sections.push_back(s.id), ++parallel;
      if (at_source) run.sections.push_back(s.id);
    }
    EXPECT_GT(parallel, 0u);
    const OutageStudy study = outage_of_each_section(net, run);
    ASSERT_TRUE(study.ok) << study.errors.at(0).text;
    ASSERT_EQ(study.cases.size(), run.sections.size());
    for (const OutageCase& c : study.cases) {
      SCOPED_TRACE(testing::Message() << "section " << c.section);
      expect_same_case(c, calculate(net, Outage{{c.section}, {}}));
    }
  }
}

// Rings joined by single sections: a bridge with a source on both sides cuts
// nothing, one with a ring beyond and no source there cuts the ring off; a
// pair of parallel sections on the way, a source on a section of its own and
// a source inside a ring. Every section in turn against its cold solve.
TEST(OutageOfEachSection, BridgesParallelSectionsAndSourcesOwnSections) {
  Network net;
  net.min_pressure_kpa = 1.5;
  for (std::int64_t id = 1; id <= 14; ++id) net.nodes.push_back({id, id == 1 || id == 10 || id == 14 ? 0.0 : 3.0 + static_cast<double>(id)});
  const auto pipe = [&](std::int64_t id, std::int64_t a, std::int64_t b, double d) {
    net.sections.push_back({id, a, b, 150 + 10.0 * static_cast<double>(id % 7), d, 0.01});
  };
  pipe(1, 1, 2, 15), pipe(2, 2, 3, 12), pipe(3, 3, 1, 15);      // ring A, source 1
  pipe(20, 3, 4, 10);                                             // bridge A–B
  pipe(4, 4, 5, 10), pipe(5, 5, 6, 8), pipe(6, 6, 4, 10);        // ring B
  pipe(30, 6, 7, 6), pipe(31, 6, 7, 5);                           // parallel pair to node 7
  pipe(32, 7, 8, 8);                                              // bridge to ring C
  pipe(7, 8, 9, 10), pipe(8, 9, 10, 10), pipe(9, 10, 8, 10);     // ring C, source 10
  pipe(40, 5, 11, 8);                                             // bridge to ring D, no source
  pipe(10, 11, 12, 6), pipe(11, 12, 13, 6), pipe(12, 13, 11, 6); // ring D
  pipe(50, 14, 9, 8);                                             // source 14 on its own section
  net.sources = {{1, 3.0}, {10, 2.9}, {14, 2.95}};
  OutageRun run;
  run.jobs = 2;
  const OutageStudy study = outage_of_each_section(net, run);
  ASSERT_TRUE(study.ok) << study.errors.at(0).text;
  ASSERT_EQ(study.cases.size(), net.sections.size());
  for (const OutageCase& c : study.cases) {
    SCOPED_TRACE(testing::Message() << "section " << c.section);
    expect_same_case(c, calculate(net, Outage{{c.section}, {}}));
    EXPECT_EQ(c.nodes_cut_off, c.section == 40 ? 3 : 0);
  }
}

TEST(OutageOfEachSection, ChosenSectionsOnlyAndUnknownOnesRefused) {
  const Network net = ring_with_spur();
  OutageRun run;
  run.sections = {14, 11};
  const OutageStudy study = outage_of_each_section(net, run);
  ASSERT_TRUE(study.ok);
  ASSERT_EQ(study.cases.size(), 2u);
  EXPECT_EQ(study.cases[0].section, 14);  // cuts off the spur: worst
  EXPECT_EQ(study.cases[0].nodes_cut_off, 2);
  EXPECT_DOUBLE_EQ(study.cases[0].load_cut_off_m3_h, 14);
  EXPECT_EQ(study.cases[1].section, 11);
  run.sections = {11, 404};
  const OutageStudy bad = outage_of_each_section(net, run);
  EXPECT_FALSE(bad.ok);
  ASSERT_EQ(bad.errors.size(), 1u);
  EXPECT_EQ(bad.errors[0].id, 404);
}

}  // namespace
}  // namespace gascalc
