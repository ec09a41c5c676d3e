// Input the calculation refuses, each refusal naming its record, and the
// warnings that never fail a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "gascalc/calculate.hpp"

namespace gascalc {
namespace {

std::string text_of_limit(double limit) {
  char s[32];
  std::snprintf(s, sizeof s, "допустимой %.2f м/с", limit);
  return s;
}

// A small loop with a tail: source 1, nodes 2..5.
Network small() {
  Network net;
  net.nodes = {{1, 0}, {2, 2}, {3, 3}, {4, 1}, {5, 2}};
  net.sections = {{10, 1, 2, 100, 8.2, 0.01}, {11, 2, 3, 80, 5.0, 0.01},
                  {12, 3, 4, 90, 5.0, 0.01},  {13, 4, 2, 70, 5.0, 0.01},
                  {14, 4, 5, 50, 4.0, 0.01}};
  net.sources = {{1, 3.0}};
  return net;
}

struct Bad {
  const char* name;
  std::function<void(Network&)> spoil;
  Problem problem;
  Subject subject;
  std::int64_t id;
};

TEST(Input, EachFaultIsRefusedNamingItsRecord) {
  const double nan = std::nan("");
  const Bad cases[] = {
      {"no source", [](Network& n) { n.sources.clear(); }, Problem::no_source, Subject::network, 0},
      {"section to a missing node", [](Network& n) { n.sections[2].node2 = 99; },
       Problem::unknown_node, Subject::section, 12},
      {"source on a missing node", [](Network& n) { n.sources[0].node = 98; },
       Problem::unknown_node, Subject::source, 98},
      {"node twice", [](Network& n) { n.nodes.push_back({3, 0}); }, Problem::duplicate_node,
       Subject::node, 3},
      {"section twice", [](Network& n) { n.sections.push_back(n.sections[1]); },
       Problem::duplicate_section, Subject::section, 11},
      {"section from a node to itself", [](Network& n) { n.sections[1].node2 = 2; },
       Problem::self_loop, Subject::section, 11},
      {"zero length", [](Network& n) { n.sections[3].length_m = 0; }, Problem::bad_length,
       Subject::section, 13},
      {"negative length", [](Network& n) { n.sections[3].length_m = -5; }, Problem::bad_length,
       Subject::section, 13},
      {"zero diameter", [](Network& n) { n.sections[0].inner_diameter_cm = 0; },
       Problem::bad_diameter, Subject::section, 10},
      {"diameter not a number", [nan](Network& n) { n.sections[0].inner_diameter_cm = nan; },
       Problem::bad_diameter, Subject::section, 10},
      {"negative roughness", [](Network& n) { n.sections[4].roughness_cm = -0.01; },
       Problem::bad_roughness, Subject::section, 14},
      {"negative load", [](Network& n) { n.nodes[4].load_m3_h = -1; }, Problem::bad_load,
       Subject::node, 5},
      {"no density", [](Network& n) { n.gas.density_kg_m3 = 0; }, Problem::bad_gas,
       Subject::network, 0},
      {"no viscosity", [](Network& n) { n.gas.viscosity_m2_s = -1; }, Problem::bad_gas,
       Subject::network, 0},
      {"negative local loss", [](Network& n) { n.local_loss_percent = -1; },
       Problem::bad_local_loss, Subject::network, 0},
      {"no velocity limit", [](Network& n) { n.velocity_limits.low_m_s = 0; }, Problem::bad_velocity_limit,
       Subject::network, 0},
      {"velocity limit not a number", [nan](Network& n) { n.velocity_limits.high_m_s = nan; },
       Problem::bad_velocity_limit, Subject::network, 0},
      {"two pressures on one node", [](Network& n) { n.sources.push_back({1, 2.5}); },
       Problem::conflicting_sources, Subject::source, 1},
      {"source below absolute zero", [](Network& n) { n.sources[0].pressure_kpa = -200; },
       Problem::bad_pressure, Subject::source, 1},
      {"node without a path to a source", [](Network& n) { n.nodes.push_back({6, 1}); },
       Problem::disconnected, Subject::node, 6},
  };
  for (const Bad& c : cases) {
    Network net = small();
    c.spoil(net);
    const Outcome out = calculate(net);
    EXPECT_FALSE(out.ok) << c.name;
    ASSERT_FALSE(out.errors.empty()) << c.name;
    EXPECT_EQ(out.errors[0].problem, c.problem) << c.name << ": " << out.errors[0].text;
    EXPECT_EQ(out.errors[0].subject, c.subject) << c.name;
    EXPECT_EQ(out.errors[0].id, c.id) << c.name;
    EXPECT_FALSE(out.errors[0].text.empty());
    EXPECT_TRUE(out.nodes.empty() && out.sections.empty() && out.sources.empty()) << c.name;
  }
}

TEST(Input, AllFaultsAreReportedAtOnceAndEveryCutOffNodeListed) {
  Network net = small();
  net.sections[0].length_m = 0;
  net.sections[4].inner_diameter_cm = -1;
  const Outcome bad = calculate(net);
  ASSERT_EQ(bad.errors.size(), 2u);

  Network cut = small();
  cut.sections.erase(cut.sections.begin());  // the only link to the source
  const Outcome out = calculate(cut);
  std::vector<std::int64_t> listed;
  for (const Message& m : out.errors) {
    EXPECT_EQ(m.problem, Problem::disconnected);
    listed.push_back(m.id);
  }
  EXPECT_EQ(listed, (std::vector<std::int64_t>{2, 3, 4, 5}));
}

TEST(Input, ParallelSectionsAndRepeatedSourcesAreLegal) {
  Network net = small();
  net.sections.push_back({15, 2, 1, 100, 8.2, 0.01});
  net.sources.push_back({1, 3.0});
  const Outcome out = calculate(net);
  ASSERT_TRUE(out.ok);
  EXPECT_NEAR(out.sections[0].flow_m3_h, -out.sections[5].flow_m3_h, 1e-12);
  EXPECT_NEAR(out.sources[0].flow_m3_h + out.sources[1].flow_m3_h, 8, 1e-9);
}

// Loads the pressure cannot carry are refused with the node and the shortfall.
TEST(Deliverability, RefusedWithTheNodeAndByHowMuch) {
  for (Category c : {Category::low, Category::medium}) {
    Network net = small();
    net.category = c;
    if (c != Category::low) net.sources[0].pressure_kpa = 10;
    net.nodes[4].load_m3_h = c == Category::low ? 2000 : 1000;
    const Outcome out = calculate(net);
    ASSERT_FALSE(out.ok);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0].problem, Problem::not_deliverable);
    EXPECT_EQ(out.errors[0].id, 5);
    EXPECT_GT(out.errors[0].value, 0);
    EXPECT_TRUE(out.nodes.empty());
  }
}

// A pressure below the atmosphere (gauge below 0, absolute still above zero)
// cannot deliver the loads either: refused alike for every category, the
// nodes listed lowest first with their shortfall; a network that just
// reaches 0 kPa is a result.
TEST(Deliverability, BelowTheAtmosphereIsRefusedForEveryCategory) {
  struct Case {
    Category category;
    double source_kpa;
    double load_scale;  // of small()'s loads
    bool refused;
  } cases[] = {
      {Category::low, 0.01, 10, true},    {Category::medium, 0.01, 10, true},
      {Category::high, 0.01, 10, true},    {Category::low, 0.0, 0, false},
      {Category::medium, 0.0, 0, false},  {Category::high, 0.0, 0, false},
      {Category::low, 3.0, 1, false},
  };
  for (const Case& c : cases) {
    Network net = small();
    net.category = c.category;
    net.sources[0].pressure_kpa = c.source_kpa;
    for (Node& n : net.nodes) n.load_m3_h *= c.load_scale;
    const Outcome out = calculate(net);
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.category) << " at " << c.source_kpa);
    ASSERT_EQ(out.ok, !c.refused) << (out.errors.empty() ? "" : out.errors[0].text);
    if (!c.refused) {
      EXPECT_GE(out.summary.lowest_pressure_kpa, 0);
      continue;
    }
    ASSERT_EQ(out.errors.size(), 1u);
    const Message& e = out.errors[0];
    EXPECT_EQ(e.problem, Problem::not_deliverable);
    EXPECT_EQ(e.id, 5);  // the end of the tail is the lowest
    EXPECT_GT(e.value, 0);
    EXPECT_LT(e.value, 101.325);
    EXPECT_NE(e.text.find("ниже атмосферного — узлов 4: 5 (на "), std::string::npos) << e.text;
    EXPECT_LT(e.text.find("5 (на"), e.text.find("2 (на")) << e.text;
    EXPECT_TRUE(out.nodes.empty());
  }
}

TEST(Convergence, ANonConvergedStateIsNeverAResult) {
  Options one;
  one.max_iterations = 1;
  const Outcome out = calculate(small(), one);
  ASSERT_FALSE(out.ok);
  EXPECT_EQ(out.errors[0].problem, Problem::not_converged);
  EXPECT_FALSE(out.summary.converged);
  EXPECT_TRUE(out.nodes.empty() && out.sections.empty());
}

TEST(Warnings, NodesBelowTheMinimumLowestFirstAndTheRunStillSucceeds) {
  Network net = small();
  std::vector<double> p;
  for (const NodeResult& n : calculate(net).nodes) p.push_back(n.pressure_kpa);
  std::sort(p.begin(), p.end());
  const double limit = p[2];  // two nodes below it
  net.min_pressure_kpa = limit;
  const Outcome out = calculate(net);
  ASSERT_TRUE(out.ok);
  std::vector<double> listed;
  for (const Message& w : out.warnings) {
    EXPECT_EQ(w.problem, Problem::below_min_pressure);
    listed.push_back(w.value);
  }
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_EQ(out.warnings[0].id, out.summary.lowest_node);
  for (const NodeResult& n : out.nodes)
    EXPECT_EQ(n.pressure_kpa < limit,
              std::any_of(out.warnings.begin(), out.warnings.end(),
                          [&](const Message& w) { return w.id == n.id; }));
}

// A source outside its category's range (low up to 5 kPa, medium above 5 up
// to 300, high above 300 up to 1200) is calculated with a warning naming the
// source and the range; the boundaries belong to the lower category.
TEST(Warnings, SourcePressureOutsideItsCategory) {
  struct Case {
    Category category;
    double kpa;
    const char* range;  // nullptr: no warning
  } cases[] = {
      {Category::low, 3, nullptr},           {Category::low, 5, nullptr},
      {Category::low, 5.5, "до 5 кПа"},      {Category::low, 600, "до 5 кПа"},
      {Category::medium, 5, "свыше 5 до 300 кПа"}, {Category::medium, 5.5, nullptr},
      {Category::medium, 300, nullptr},      {Category::medium, 600, "свыше 5 до 300 кПа"},
      {Category::high, 300, "свыше 300 кПа до 1.2 МПа"}, {Category::high, 1200, nullptr},
      {Category::high, 1300, "свыше 300 кПа до 1.2 МПа"},
  };
  for (const Case& c : cases) {
    Network net = small();
    net.category = c.category;
    for (Node& n : net.nodes) n.load_m3_h = 0;  // no consumer warnings
    net.sources = {{1, c.kpa}, {1, c.kpa}};     // one warning per source node
    const Outcome out = calculate(net);
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.category) << " at " << c.kpa);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.warnings.size(), c.range ? 1u : 0u);
    if (!c.range) continue;
    const Message& w = out.warnings[0];
    EXPECT_EQ(w.problem, Problem::source_outside_category);
    EXPECT_EQ(w.subject, Subject::source);
    EXPECT_EQ(w.id, 1);
    EXPECT_EQ(w.value, c.kpa);
    EXPECT_NE(w.text.find(std::string("Источник в узле 1: ")), std::string::npos) << w.text;
    EXPECT_NE(w.text.find(std::string("(") + c.range + ")"), std::string::npos) << w.text;
  }
}

// In medium and high networks the consumers are ГРП/ГРПШ, boiler houses and
// plants: their loads are as valid as a low network's and warn of nothing.
TEST(Warnings, ConsumersOfEveryCategoryWarnOfNothing) {
  const struct {
    Category category;
    double source_kpa;
  } cases[] = {{Category::low, 3}, {Category::medium, 300}, {Category::high, 600}};
  for (const auto& c : cases) {
    Network net = small();
    net.category = c.category;
    net.sources[0].pressure_kpa = c.source_kpa;
    const Outcome out = calculate(net);
    ASSERT_TRUE(out.ok) << c.source_kpa;
    EXPECT_TRUE(out.warnings.empty()) << c.source_kpa << ": " << (out.warnings.empty() ? "" : out.warnings[0].text);
  }
}

// A section faster than its category's limit: one warning each, fastest
// first, with the velocity and the limit; the limits are the input's.
TEST(Warnings, SectionsAboveTheVelocityLimitFastestFirst) {
  const struct {
    Category category;
    double pressure_kpa, load_m3_h;
    VelocityLimits limits;
  } cases[] = {{Category::low, 3, 40, {}}, {Category::low, 3, 40, {3, 15, 25}},
               {Category::medium, 300, 900, {}}, {Category::high, 1000, 1500, {}}};
  for (const auto& c : cases) {
    Network net;
    net.category = c.category;
    net.velocity_limits = c.limits;
    net.nodes = {{1, 0}, {2, 0}, {3, c.load_m3_h}};
    net.sections = {{1, 1, 2, 50, 15.0, 0.01}, {2, 2, 3, 50, 4.0, 0.01}};
    net.sources = {{1, c.pressure_kpa}};
    const Outcome out = calculate(net);
    ASSERT_TRUE(out.ok) << out.errors.at(0).text;
    const double limit = c.category == Category::low      ? c.limits.low_m_s
                         : c.category == Category::medium ? c.limits.medium_m_s
                                                          : c.limits.high_m_s;
    std::vector<const SectionResult*> fast;
    for (const SectionResult& s : out.sections)
      if (s.velocity_m_s > limit) fast.push_back(&s);
    std::sort(fast.begin(), fast.end(), [](auto* a, auto* b) { return a->velocity_m_s > b->velocity_m_s; });
    std::vector<const Message*> warned;
    for (const Message& w : out.warnings)
      if (w.problem == Problem::above_velocity_limit) warned.push_back(&w);
    SCOPED_TRACE(testing::Message() << "category " << int(c.category) << ", limit " << limit);
    ASSERT_FALSE(fast.empty()) << "the case should exceed its limit";
    ASSERT_EQ(warned.size(), fast.size());
    for (std::size_t k = 0; k < fast.size(); ++k) {
      EXPECT_EQ(warned[k]->subject, Subject::section);
      EXPECT_EQ(warned[k]->id, fast[k]->id);
      EXPECT_EQ(warned[k]->value, fast[k]->velocity_m_s);
      EXPECT_NE(warned[k]->text.find(text_of_limit(limit)), std::string::npos) << warned[k]->text;
    }
  }
}

// A refusal keeps what was found before it: a medium network fed at 2 kPa
// cannot carry its loads, and its sources still lie outside the category.
TEST(Warnings, ARefusedRunKeepsTheWarningsFoundBeforeIt) {
  Network net = small();
  net.category = Category::medium;
  net.sources = {{1, 2.0}};
  for (Node& n : net.nodes) n.load_m3_h *= 400;
  const Outcome out = calculate(net);
  ASSERT_FALSE(out.ok);
  EXPECT_EQ(out.errors.at(0).problem, Problem::not_deliverable);
  ASSERT_EQ(out.warnings.size(), 1u);
  EXPECT_EQ(out.warnings[0].problem, Problem::source_outside_category);
}

// What a run without iterations was: trees off one source, or loops that run
// only through sources; a real loop iterates.
TEST(Convergence, ARunWithoutIterationsSaysWhy) {
  Network tree;
  tree.nodes = {{1, 0}, {2, 3}, {3, 2}, {4, 1}};
  tree.sections = {{1, 1, 2, 100, 8.2, 0.01}, {2, 2, 3, 100, 5.0, 0.01}, {3, 2, 4, 100, 5.0, 0.01}};
  tree.sources = {{1, 3.0}};
  Network between = tree;  // every section outside the trees joins two sources
  between.sections.push_back({4, 1, 3, 100, 5.0, 0.01});
  between.sections.push_back({5, 1, 3, 120, 4.0, 0.01});
  between.sources.push_back({3, 2.99, false});
  between.sources.push_back({2, 2.995, false});
  const struct {
    const char* name;
    Network net;
    Direct direct;
  } cases[] = {{"tree", tree, Direct::no_loops}, {"between sources", between, Direct::between_sources},
               {"loop", small(), Direct::iterated}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = calculate(c.net);
    ASSERT_TRUE(out.ok) << out.errors.at(0).text;
    EXPECT_EQ(out.summary.direct, c.direct);
    EXPECT_EQ(out.summary.iterations == 0, c.direct != Direct::iterated);
    EXPECT_EQ(std::string(direct_text(c.direct)).empty(), c.direct == Direct::iterated);
  }
}

}  // namespace
}  // namespace gascalc

namespace gascalc {
namespace {

// The share a refusal names: one pipe at medium pressure carries at most the
// flow whose drop takes the far end down to the atmosphere.
TEST(Deliverability, NamesTheShareOfTheLoadsThePipeCarries) {
  Network net;
  net.category = Category::medium;
  net.local_loss_percent = 0;
  net.nodes = {{1, 0}, {2, 4000}};
  net.sections = {{1, 1, 2, 2000, 10.0, 0.01}};
  net.sources = {{1, 50}};
  const Outcome out = calculate(net);
  ASSERT_FALSE(out.ok);
  const std::string& t = out.errors.at(0).text;
  const auto at = t.find("около ");
  ASSERT_NE(at, std::string::npos) << t;
  const double share = std::stod(t.substr(at + 11)) / 100;
  // by hand, rough regime throughout: P1² = 1.2687e-4 · λ(Q) · Q² / d⁵ · ρ₀ · l
  const auto p2 = [](double q) {
    const double re = q / (9 * M_PI * 10 * 14.3e-6);
    const double lambda = 0.11 * std::pow(0.001 + 68 / re, 0.25);
    return 1.2687e-4 * lambda * q * q / 1e5 * 0.73 * 2000;
  };
  double lo = 0, hi = 4000;
  while (hi - lo > 1e-6) (p2(0.5 * (lo + hi)) < 0.151325 * 0.151325 - 0.101325 * 0.101325 ? lo : hi) = 0.5 * (lo + hi);
  EXPECT_NEAR(share, lo / 4000, 0.002);
}

}  // namespace
}  // namespace gascalc
