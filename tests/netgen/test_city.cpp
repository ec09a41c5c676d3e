// The generated city as a network: every node reached, the numbers and
// values the work files and the calculation need, the irregular shape the
// drawing tools must cope with, plausible pressures, and the same network
// for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "graph.hpp"
#include "netgen/city.hpp"
#include "netgen/csv.hpp"
#include "netgen/numbering.hpp"

namespace {

using netgen::Category;
using netgen::City;

// Cities are generated once per (nodes, seed, category) for all the tests.
const City& city(long nodes, std::uint64_t seed = 1, Category category = Category::Low) {
  // Keyed by every input of generate_city, so two tests asking for the same triple get the same
  // City object. std::map keeps its elements in place when others are inserted, which is why the
  // references handed out earlier stay valid as the cache grows.
  static std::map<std::tuple<long, std::uint64_t, Category>, City> made;
  const auto key = std::tuple{nodes, seed, category};
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, netgen::generate_city({nodes, seed, category})).first;
  return it->second;
}

struct Shape {
  long nodes;
  std::uint64_t seed;
  Category category;
};

// Test names may hold just letters, digits and underscores and must differ within a suite, so the
// text returned by category_name has to keep to those characters too. The seed is part of the name
// because it can be all that differs: 3000_seed1 and 3000_seed42 are both in the RealShape list.
std::string shape_name(const testing::TestParamInfo<Shape>& info) {
  return std::to_string(info.param.nodes) + "_seed" + std::to_string(info.param.seed) + "_" +
         std::string(netgen::category_name(info.param.category));
}

// Every size, the smallest ones too, must give a whole, valid network.
class EveryCity : public testing::TestWithParam<Shape> {
 protected:
  const City& c() const { return city(GetParam().nodes, GetParam().seed, GetParam().category); }
};

TEST_P(EveryCity, HasExactlyTheNodesAskedForAndEachIsJoinedToASource) {
  EXPECT_EQ(static_cast<long>(c().nodes.size()), GetParam().nodes);
  // The search starts from every source at once, so a city in separate parts passes if each part
  // holds a source. A node without sections is reported unless it is a source itself, which is how
  // the one-node city passes.
  EXPECT_EQ(netgen_test::unreached(c()), std::vector<std::size_t>{});
  ASSERT_GE(c().sources.size(), 1u);
  EXPECT_LE(c().sources.size(), 4u);
}

TEST_P(EveryCity, NodeNumbersAreTheWorkFilesOrderAndCoordinatesFitTheirColumns) {
  for (std::size_t k = 0; k < c().nodes.size(); ++k) {
    const netgen::Node& n = c().nodes[k];
    ASSERT_EQ(n.number, netgen::node_number(static_cast<long>(k))) << k;
    ASSERT_GE(n.x, -9999);
    ASSERT_LE(n.x, 32767);
    ASSERT_GE(n.y, -9999);
    ASSERT_LE(n.y, 32767);
  }
}

TEST_P(EveryCity, SectionsJoinTwoNodesWithARealLengthAPipeAndADistrict) {
  std::set<int> districts;
  // Sections name their district by number, not by index into the table, so membership is looked
  // up in a set of numbers.
  for (const netgen::District& d : c().districts) districts.insert(d.number);
  for (std::size_t k = 0; k < c().sections.size(); ++k) {
    const netgen::Section& s = c().sections[k];
    ASSERT_EQ(s.number, static_cast<long>(k) + 1);
    // These bounds are asserted, not expected, because the distance below indexes the node table
    // with both ends.
    ASSERT_LT(s.node1, c().nodes.size());
    ASSERT_LT(s.node2, c().nodes.size());
    ASSERT_NE(s.node1, s.node2) << s.number;
    ASSERT_GT(s.length_m, 0) << s.number;
    // Pipe types count from 1. The lower bound needs its own check, since a type of 0 would
    // satisfy the comparison with the table size.
    ASSERT_GE(s.pipe_type, 1);
    ASSERT_LE(static_cast<std::size_t>(s.pipe_type), c().pipes.size());
    ASSERT_TRUE(districts.count(s.district)) << s.number;
    // The length follows the drawing: at least the drawn distance at the scale.
    const double dx = c().nodes[s.node1].x - c().nodes[s.node2].x, dy = c().nodes[s.node1].y - c().nodes[s.node2].y;
    // Nodes 3 and 4 units apart on the two axes are 5 units apart; at 2 m per unit the section
    // must be about 10 m, and the slack lets 9.96 pass but not 9.9. Coincident nodes give a
    // distance of 0 and pass here with any length, so the check for a positive length stands
    // apart.
    ASSERT_GE(s.length_m + 0.05, std::sqrt(dx * dx + dy * dy) * c().metres_per_unit) << s.number;
  }
}

TEST_P(EveryCity, ConsumersTakeGasOnExistingNodesAndTheEstimateBalancesAtEveryNode) {
  // A one-node city may have no consumers; from two nodes up there must be at least one.
  if (c().nodes.size() > 1) {
    ASSERT_FALSE(c().consumers.empty());
  }
  // Net gas per node: inflow less outflow less load. A node that receives 10, passes on 7 and
  // burns 3 ends at 0.
  std::vector<double> balance(c().nodes.size(), 0.0);
  for (std::size_t k = 0; k < c().consumers.size(); ++k) {
    const netgen::Consumer& x = c().consumers[k];
    ASSERT_EQ(x.number, static_cast<long>(k) + 1);
    ASSERT_LT(x.node, c().nodes.size());
    ASSERT_GT(x.load_m3_h, 0);
    balance[x.node] -= x.load_m3_h;
  }
  ASSERT_EQ(c().estimate.flow_m3_h.size(), c().sections.size());
  for (std::size_t k = 0; k < c().sections.size(); ++k) {
    const double q = c().estimate.flow_m3_h[k];
    // Direction is carried by the order of the two nodes, not by the sign. The balance below and
    // the pressure test both rely on this.
    ASSERT_GE(q, 0) << "flows run from node1 to node2";
    balance[c().sections[k].node1] -= q;
    balance[c().sections[k].node2] += q;
  }
  std::set<std::size_t> sources;
  // What a station feeds in is not part of the balance, so its node does not sum to zero and is
  // left out of the check.
  for (const netgen::Source& s : c().sources) sources.insert(s.node);
  for (std::size_t n = 0; n < balance.size(); ++n)
    if (!sources.count(n)) {
      ASSERT_NEAR(balance[n], 0, 1e-6) << "node " << c().nodes[n].number;
    }
}

TEST_P(EveryCity, PressuresStayAboveTheNetworksMinimumAndFallAlongTheFlow) {
  const auto& p = c().estimate.pressure_kpa;
  ASSERT_EQ(p.size(), c().nodes.size());
  for (const netgen::Source& s : c().sources) EXPECT_DOUBLE_EQ(p[s.node], s.pressure_kpa);
  for (double x : p) ASSERT_GE(x, c().general.min_pressure_kpa);
  // A section without flow has no downstream end, so it is skipped. Equal pressures are accepted
  // where gas does flow.
  for (std::size_t k = 0; k < c().sections.size(); ++k)
    if (c().estimate.flow_m3_h[k] > 0) {
      ASSERT_LE(p[c().sections[k].node2], p[c().sections[k].node1]) << c().sections[k].number;
    }
}

// The list runs from a single node to 10999, a size the work files still accept. Several shapes
// recur in the RealShape list and so come from the cache when both suites run in one process.
INSTANTIATE_TEST_SUITE_P(Sizes, EveryCity,
                         testing::Values(Shape{1, 1, Category::Low}, Shape{2, 1, Category::Low},
                                         Shape{3, 5, Category::Low}, Shape{7, 2, Category::Low},
                                         Shape{20, 3, Category::Medium}, Shape{150, 4, Category::High},
                                         Shape{1000, 1, Category::Low}, Shape{2000, 7, Category::Medium},
                                         Shape{3000, 1, Category::Low}, Shape{5000, 11, Category::High},
                                         Shape{10999, 2, Category::Low}),
                         shape_name);

// What real networks are and a uniform cloud is not, at the sizes the
// tools meet (1,000 to 5,000 nodes).
class RealShape : public testing::TestWithParam<Shape> {
 protected:
  const City& c() const { return city(GetParam().nodes, GetParam().seed, GetParam().category); }
};

TEST_P(RealShape, TheCentreIsDenserThanTheOutskirts) {
  double cx = 0, cy = 0;
  for (const netgen::Node& n : c().nodes) cx += n.x, cy += n.y;
  cx /= static_cast<double>(c().nodes.size());
  cy /= static_cast<double>(c().nodes.size());
  std::vector<double> r;
  for (const netgen::Node& n : c().nodes) r.push_back(std::hypot(n.x - cx, n.y - cy));
  std::vector<double> sorted = r;
  std::sort(sorted.begin(), sorted.end());
  // The radius that leaves about a tenth of the nodes outside, so a few far outliers do not
  // stretch it. With 1000 nodes it is the distance at index 900.
  const double radius = sorted[sorted.size() * 9 / 10];
  double inner = 0, outer = 0;
  for (double x : r) {
    if (x < radius / 4) ++inner;
    if (x >= radius / 2 && x < radius) ++outer;
  }
  // Areas with pi left out of both: a disc of radius r/4 has r²/16, the ring from r/2 to r has r²
  // - r²/4. The ring is 12 times larger, so 100 inner nodes pass if the ring holds fewer than 400.
  // Nodes between r/4 and r/2 count in neither.
  const double inner_density = inner / (radius * radius / 16), outer_density = outer / (radius * radius * 3 / 4);
  EXPECT_GT(inner_density, 3 * outer_density);
}

TEST_P(RealShape, HasRingsDeadEndsCoincidentNodesAndSecondLines) {
  // One ring per 50 nodes, so at least 20 in a city of 1000. Doubled lines do not help to reach
  // it.
  EXPECT_GE(netgen_test::rings(c()), static_cast<long>(c().nodes.size()) / 50);
  // Degrees count sections, not neighbours, so an end node served by two parallel lines has degree
  // 2 and is not a dead end here.
  const auto deg = netgen_test::degrees(c());
  EXPECT_GT(std::count(deg.begin(), deg.end(), 1), static_cast<long>(c().nodes.size()) / 10);

  std::map<std::pair<int, int>, int> at;
  long nearly = 0;
  for (const netgen::Node& n : c().nodes) ++at[{n.x, n.y}];
  for (const netgen::Section& s : c().sections) {
    const auto& a = c().nodes[s.node1];
    const auto& b = c().nodes[s.node2];
    // The larger of the two axis differences: (10, 10) and (12, 7) give 3 and count as nearly
    // coincident. A distance of 0 is excluded because places shared by several nodes are counted
    // separately through the map.
    const int d = std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
    if (d > 0 && d <= 3) ++nearly;
  }
  EXPECT_GE(std::count_if(at.begin(), at.end(), [](const auto& e) { return e.second > 1; }), 3);
  EXPECT_GE(nearly, 3);

  std::map<std::pair<std::size_t, std::size_t>, int> pairs;
  // Ordering the two ends puts a section from 5 to 9 and one from 9 to 5 under the same key, so
  // lines laid in opposite directions still count as a pair.
  for (const netgen::Section& s : c().sections) ++pairs[std::minmax(s.node1, s.node2)];
  EXPECT_GE(std::count_if(pairs.begin(), pairs.end(), [](const auto& e) { return e.second > 1; }), 2);
}

TEST_P(RealShape, VeryShortSectionsMeetLongOnesAndSeveralDistrictsAreUsed) {
  std::set<std::size_t> short_ends;
  for (const netgen::Section& s : c().sections)
    if (s.length_m < 2) short_ends.insert(s.node1), short_ends.insert(s.node2);
  // A second pass is needed because a long section may come before its short neighbour in the
  // table. No section can be both under 2 m and over 60 m, so a match involves two different ones.
  bool next_to_long = false;
  for (const netgen::Section& s : c().sections)
    if (s.length_m > 60 && (short_ends.count(s.node1) || short_ends.count(s.node2))) next_to_long = true;
  EXPECT_FALSE(short_ends.empty());
  EXPECT_TRUE(next_to_long);
  std::set<int> used;
  for (const netgen::Section& s : c().sections) used.insert(s.district);
  EXPECT_GE(used.size(), 4u);
}

// Mains leave the stations wide and the pipes narrow towards the dead ends.
TEST_P(RealShape, MainsAreWiderNearTheSourcesThanTheServiceLines) {
  std::set<std::size_t> sources;
  for (const netgen::Source& s : c().sources) sources.insert(s.node);
  const auto deg = netgen_test::degrees(c());
  // The feeder is the narrowest pipe touching any source, hence the large starting value, while
  // dead ends are averaged.
  double feeder = 1e9, dead_end = 0;
  long dead_ends = 0;
  for (const netgen::Section& s : c().sections) {
    const double outer = c().pipes[static_cast<std::size_t>(s.pipe_type - 1)].outer_mm;
    if (sources.count(s.node1) || sources.count(s.node2)) feeder = std::min(feeder, outer);
    // Flow runs from node1 to node2, so a dead end that is supplied lies at node2. A station with
    // a single section is at node1 and is not taken for one.
    if (deg[s.node2] == 1) dead_end += outer, ++dead_ends;
  }
  EXPECT_GE(feeder, 159);
  // A 159 mm feeder requires a mean below 79.5 mm. Without any dead end the quotient is 0/0, a
  // NaN, and the comparison fails.
  EXPECT_LT(dead_end / static_cast<double>(dead_ends), feeder / 2);
}

// A low-pressure network loses a few hundred Pa to about 1.5 kPa from its
// 3 kPa stations; the others keep to their class's minimum.
TEST_P(RealShape, TheLargestDropIsPlausibleForThePressureClass) {
  const auto& p = c().estimate.pressure_kpa;
  const double lowest = *std::min_element(p.begin(), p.end());
  const double source = c().sources.front().pressure_kpa;
  if (c().general.category == Category::Low) {
    EXPECT_DOUBLE_EQ(source, 3.0);
    EXPECT_GT(source - lowest, 0.2);
    EXPECT_LT(source - lowest, 1.5);
  } else {
    // The drop must exceed a twentieth of the source pressure: 15 kPa for a 300 kPa station, 30
    // kPa for 600 kPa.
    EXPECT_GT(source - lowest, 0.05 * source);
    EXPECT_GE(lowest, c().general.min_pressure_kpa);
  }
}

// Small cities are absent because the fixed thresholds cannot hold there: three places shared by
// several nodes already need six nodes.
INSTANTIATE_TEST_SUITE_P(Networks, RealShape,
                         testing::Values(Shape{1000, 1, Category::Low}, Shape{2000, 7, Category::Medium},
                                         Shape{3000, 1, Category::Low}, Shape{3000, 42, Category::Low},
                                         Shape{5000, 11, Category::High}),
                         shape_name);

TEST(CityData, GeneralDataCatalogueAndDistrictsAreThoseOfARealNetwork) {
  const City& c = city(3000);
  EXPECT_EQ(c.general.name, "Город (сгенерировано)");
  EXPECT_DOUBLE_EQ(c.general.density_kg_m3, 0.73);
  EXPECT_DOUBLE_EQ(c.general.viscosity_m2_s, 1.43e-05);
  EXPECT_DOUBLE_EQ(c.general.local_loss_percent, 10.0);
  ASSERT_GE(c.pipes.size(), 8u);
  ASSERT_LE(c.pipes.size(), 15u);
  for (std::size_t k = 0; k < c.pipes.size(); ++k) {
    const netgen::Pipe& p = c.pipes[k];
    // The type equals the row's position plus one, which is what lets sections find their pipe at
    // pipe_type - 1.
    EXPECT_EQ(p.type, static_cast<int>(k) + 1);
    // Two walls must leave a bore: 159x4.5 leaves 150 mm.
    EXPECT_LT(2 * p.wall_mm, p.outer_mm) << p.name;
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The prefix then decides the expected roughness.
    const bool steel = p.name.rfind("Ст ", 0) == 0, plastic = p.name.rfind("ПЭ ", 0) == 0;
    EXPECT_TRUE(steel || plastic) << p.name;
    EXPECT_DOUBLE_EQ(p.roughness_mm, steel ? 0.1 : 0.007) << p.name;
  }
  EXPECT_EQ(c.pipes[4].name, "Ст 159x4.5");
  EXPECT_GE(c.districts.size(), 4u);
}

TEST(CityData, SourcePressuresFollowTheCategory) {
  const struct {
    Category category;
    double source_kpa;
  } cases[] = {{Category::Low, 3.0}, {Category::Medium, 300.0}, {Category::High, 600.0}};
  for (const auto& k : cases) {
    const City& c = city(500, 3, k.category);
    EXPECT_EQ(c.general.category, k.category);
    for (const netgen::Source& s : c.sources) EXPECT_DOUBLE_EQ(s.pressure_kpa, k.source_kpa);
    EXPECT_LT(c.general.min_pressure_kpa, k.source_kpa);
  }
}

TEST(CityData, CategoryNamesReadBack) {
  for (Category c : {Category::Low, Category::Medium, Category::High})
    EXPECT_EQ(netgen::parse_category(netgen::category_name(c)), c);
  EXPECT_EQ(netgen::parse_category("Low"), std::nullopt);
  EXPECT_EQ(netgen::parse_category(""), std::nullopt);
}

TEST(CitySize, NodeCountsOutsideTheModelsRangeAreRefused) {
  // The upper limit itself is valid, as the next test builds a city of exactly that size.
  for (long n : {0L, -1L, netgen::kMaxCityNodes + 1})
    EXPECT_THROW(netgen::generate_city({n, 1, Category::Low}), std::invalid_argument) << n;
}

// The solver's benchmark works on the model in memory: 10^5 nodes, numbered
// 1..N, which the work files cannot hold and their writers refuse.
TEST(CitySize, AHundredThousandNodesAreNumberedOneToNAndRefusedByTheWriters) {
  // Generated directly instead of through the cache, so this large model is released when the test
  // ends.
  const City c = netgen::generate_city({netgen::kMaxCityNodes, 5, Category::Low});
  ASSERT_EQ(static_cast<long>(c.nodes.size()), netgen::kMaxCityNodes);
  // Plain numbering holds at this size, unlike the 10999-node city below, whose last node has the
  // number -999.
  for (std::size_t k = 0; k < c.nodes.size(); ++k) ASSERT_EQ(c.nodes[k].number, static_cast<long>(k) + 1);
  EXPECT_EQ(netgen_test::unreached(c), std::vector<std::size_t>{});
  for (const netgen::Node& n : c.nodes) {
    ASSERT_GE(n.x, -9999);
    ASSERT_LE(n.x, 32767);
    ASSERT_GE(n.y, -9999);
    ASSERT_LE(n.y, 32767);
  }
  // The limit is reported in two ways: as a non-empty message here and as an exception from the
  // writer.
  EXPECT_NE(netgen::workfile_limit_error(c), "");
  EXPECT_THROW(netgen::city_csv(c), std::invalid_argument);
  EXPECT_EQ(netgen::workfile_limit_error(city(10999, 2)), "");
  EXPECT_EQ(city(10999, 2).nodes.back().number, -999);
}

}  // namespace
