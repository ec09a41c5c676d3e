// Pipe sizing against an exhaustive search over the catalogue on small trees
// and loops, and what always holds: the choice is feasible when calculated
// afresh, and no single sized section can take the next cheaper type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "gascalc/calculate.hpp"
#include "gascalc/sizing.hpp"
#include "netgen/calcnet.hpp"

namespace gascalc {
namespace {

// Steel pipes of the sample's list: Ø57×3 … Ø159×4,5 (inner diameters in cm).
std::vector<PipeType> steel(int count) {
  const std::vector<PipeType> all = {
      {1, 5.1, 0.01, {}}, {2, 7.0, 0.01, {}}, {3, 8.2, 0.01, {}}, {4, 10.0, 0.01, {}}, {5, 15.0, 0.01, {}}};
  return {all.begin(), all.begin() + count};
}

std::vector<PipeType> priced(std::vector<PipeType> types, std::vector<double> costs) {
  for (std::size_t k = 0; k < types.size(); ++k) types[k].cost_per_m = costs[k];
  return types;
}

double cost_of(const PipeType& t, bool by_cost) { return by_cost ? *t.cost_per_m : t.inner_diameter_cm; }

double limit_of(const Network& net) {
  return net.category == Category::low      ? net.velocity_limits.low_m_s
         : net.category == Category::medium ? net.velocity_limits.medium_m_s
                                            : net.velocity_limits.high_m_s;
}

// What the rule asks of a calculated state, judged from calculate() alone.
bool feasible(const Network& net, const Outcome& out, const std::vector<bool>& velocity_rule) {
  if (!out.ok) return false;
  for (const NodeResult& n : out.nodes)
    if (n.pressure_kpa < *net.min_pressure_kpa) return false;
  const double limit = limit_of(net);
  for (std::size_t j = 0; j < out.sections.size(); ++j)
    if (velocity_rule[j] && out.sections[j].velocity_m_s > limit) return false;
  return true;
}

Network with_types(Network net, const std::vector<std::size_t>& sized, const std::vector<const PipeType*>& types) {
  for (std::size_t k = 0; k < sized.size(); ++k) {
    net.sections[sized[k]].inner_diameter_cm = types[k]->inner_diameter_cm;
    net.sections[sized[k]].roughness_cm = types[k]->roughness_cm;
  }
  return net;
}

std::vector<std::size_t> indices(const Network& net, const std::vector<std::int64_t>& ids) {
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < net.sections.size(); ++j)
    if (ids.empty() || std::find(ids.begin(), ids.end(), net.sections[j].id) != ids.end()) out.push_back(j);
  return out;
}

// The sections left out of the velocity rule: unsized and too fast even with
// every sized section at the largest type.
std::vector<bool> velocity_rule_of(const Network& net, const std::vector<std::size_t>& sized,
                                   const std::vector<PipeType>& catalogue, bool by_cost) {
  const PipeType* largest = &*std::max_element(catalogue.begin(), catalogue.end(), [&](auto& a, auto& b) {
    return cost_of(a, by_cost) < cost_of(b, by_cost);
  });
  const Outcome top = calculate(with_types(net, sized, std::vector<const PipeType*>(sized.size(), largest)));
  std::vector<bool> rule(net.sections.size(), true);
  for (std::size_t j = 0; j < net.sections.size(); ++j)
    if (std::find(sized.begin(), sized.end(), j) == sized.end() && top.ok &&
        top.sections[j].velocity_m_s > limit_of(net))
      rule[j] = false;
  return rule;
}

struct Best {
  bool found = false;
  double cost = std::numeric_limits<double>::infinity();
};

// Every combination of the catalogue's types on the sized sections; with
// `below`, only those cheaper than it are calculated.
Best exhaustive(const Network& net, const std::vector<std::size_t>& sized, const std::vector<PipeType>& catalogue,
                bool by_cost, double below = std::numeric_limits<double>::infinity()) {
  const std::vector<bool> rule = velocity_rule_of(net, sized, catalogue, by_cost);
  Best best;
  std::vector<std::size_t> pick(sized.size(), 0);
  for (;;) {
    std::vector<const PipeType*> types;
    double cost = 0;
    for (std::size_t k = 0; k < sized.size(); ++k) {
      types.push_back(&catalogue[pick[k]]);
      cost += cost_of(catalogue[pick[k]], by_cost) * net.sections[sized[k]].length_m;
    }
    if (cost < std::min(best.cost, below) && feasible(net, calculate(with_types(net, sized, types)), rule))
      best = {true, cost};
    std::size_t k = 0;
    while (k < pick.size() && ++pick[k] == catalogue.size()) pick[k++] = 0;
    if (k == pick.size()) break;
  }
  return best;
}

const PipeType& type_named(const std::vector<PipeType>& catalogue, std::int64_t id) {
  return *std::find_if(catalogue.begin(), catalogue.end(), [&](const PipeType& t) { return t.id == id; });
}

// The choice, calculated afresh, keeps the rule; and each sized section one
// type cheaper breaks it.
void expect_local_optimum(const Network& net, const SizingRun& run, const Sizing& s) {
  const std::vector<std::size_t> sized = indices(net, run.sections);
  ASSERT_EQ(s.chosen.size(), sized.size());
  std::vector<const PipeType*> types;
  for (const SizedSection& c : s.chosen) types.push_back(&type_named(run.catalogue, c.type));
  const std::vector<bool> rule = velocity_rule_of(net, sized, run.catalogue, s.by_cost);
  EXPECT_TRUE(feasible(net, calculate(with_types(net, sized, types)), rule));
  std::vector<PipeType> ladder = run.catalogue;
  std::sort(ladder.begin(), ladder.end(),
            [&](auto& a, auto& b) { return cost_of(a, s.by_cost) < cost_of(b, s.by_cost); });
  for (std::size_t k = 0; k < sized.size(); ++k) {
    const auto at = std::find_if(ladder.begin(), ladder.end(), [&](auto& t) { return t.id == types[k]->id; });
    if (at == ladder.begin()) continue;
    std::vector<const PipeType*> down = types;
    down[k] = &*(at - 1);
    EXPECT_FALSE(feasible(net, calculate(with_types(net, sized, down)), rule))
        << "section " << net.sections[sized[k]].id << " could take type " << down[k]->id;
  }
}

// Source 1 at 3 kPa; a main 1–2–3–4 with branches 2–5 and 3–6.
Network tree(double scale) {
  Network net;
  net.min_pressure_kpa = 2.0;
  net.nodes = {{1, 0}, {2, 10 * scale}, {3, 15 * scale}, {4, 20 * scale}, {5, 25 * scale}, {6, 12 * scale}};
  net.sections = {{1, 1, 2, 300, 15, 0.01}, {2, 2, 3, 250, 15, 0.01}, {3, 3, 4, 200, 15, 0.01},
                  {4, 2, 5, 350, 15, 0.01}, {5, 3, 6, 150, 15, 0.01}};
  net.sources = {{1, 3.0}};
  return net;
}

// A ring 1–2–3–4–1 fed at 1 with a spur 3–5 and a chord 2–4.
Network ring(double scale) {
  Network net;
  net.min_pressure_kpa = 2.0;
  net.nodes = {{1, 0}, {2, 30 * scale}, {3, 40 * scale}, {4, 25 * scale}, {5, 20 * scale}};
  net.sections = {{1, 1, 2, 400, 15, 0.01}, {2, 2, 3, 300, 15, 0.01}, {3, 3, 4, 350, 15, 0.01},
                  {4, 4, 1, 300, 15, 0.01}, {5, 3, 5, 200, 15, 0.01}, {6, 2, 4, 250, 15, 0.01}};
  net.sources = {{1, 3.0}};
  return net;
}

// Two sources, 1 at 3 kPa and 6 at 2.9 kPa, a ring between them.
Network two_sources(double scale) {
  Network net;
  net.min_pressure_kpa = 2.2;
  net.nodes = {{1, 0}, {2, 30 * scale}, {3, 45 * scale}, {4, 35 * scale}, {5, 20 * scale}, {6, 0}};
  net.sections = {{1, 1, 2, 400, 15, 0.01}, {2, 2, 3, 300, 15, 0.01}, {3, 3, 4, 300, 15, 0.01},
                  {4, 4, 1, 450, 15, 0.01}, {5, 6, 3, 350, 15, 0.01}, {6, 4, 5, 150, 15, 0.01}};
  net.sources = {{1, 3.0}, {6, 2.9}};
  return net;
}

// A tree whose sized sections all hang off the main, none beyond another:
// each bounds only the nodes beyond it, so the cheapest feasible type of each
// on its own is the optimum, and the method must find exactly that.
Network branches(double scale) {
  Network net;
  net.min_pressure_kpa = 2.0;
  net.nodes = {{1, 0}, {2, 10 * scale}, {3, 15 * scale}, {4, 20 * scale}, {5, 25 * scale},
               {6, 12 * scale}, {7, 18 * scale}, {8, 9 * scale}};
  net.sections = {{1, 1, 2, 300, 15, 0.01}, {2, 2, 3, 250, 15, 0.01}, {3, 3, 4, 200, 8.2, 0.01},
                  {4, 2, 5, 350, 8.2, 0.01}, {5, 3, 6, 150, 7.0, 0.01}, {6, 4, 7, 120, 7.0, 0.01},
                  {7, 1, 8, 400, 7.0, 0.01}};
  net.sources = {{1, 3.0}};
  return net;
}

TEST(Sizing, BranchesNoneBeyondAnotherGetTheExhaustiveOptimum) {
  const struct {
    const char* name;
    std::vector<std::int64_t> sections;
  } sets[] = {
      {"three branches off the main", {4, 5, 7}},
      {"four, one at the far end", {4, 5, 6, 7}},
      {"the far end and two others", {6, 4, 7}},
  };
  for (const auto& set : sets)
    for (int types : {3, 4, 5})
      for (double scale : {0.5, 1.0, 2.0, 4.0})
        for (bool by_cost : {false, true}) {
          SCOPED_TRACE(testing::Message() << set.name << ", " << types << " types, loads ×" << scale
                                          << (by_cost ? ", by cost" : ", by diameter"));
          const Network net = branches(scale);
          SizingRun run;
          run.sections = set.sections;
          run.catalogue = by_cost ? priced(steel(types), {9, 10, 14, 15, 30}) : steel(types);
          run.jobs = 2;
          const Sizing s = size_pipes(net, run);
          const Best b = exhaustive(net, indices(net, run.sections), run.catalogue, by_cost);
          ASSERT_EQ(s.ok, b.found);
          if (!b.found) continue;
          EXPECT_NEAR(s.cost, b.cost, 1e-9 * b.cost);
          expect_local_optimum(net, run, s);
        }
}

// On trees with sized sections beyond one another, on loops and between two
// sources the method is not exact (docs/calculation.md); what always holds:
// the choice is feasible, and no section can take the next cheaper type.
TEST(Sizing, EveryChoiceIsFeasibleAndNoSectionCanStepDown) {
  const struct {
    const char* name;
    Network (*make)(double);
  } shapes[] = {{"tree", tree}, {"ring with a chord", ring}, {"two sources", two_sources}};
  for (const auto& shape : shapes)
    for (int types : {3, 5})
      for (double scale : {1.0, 2.0, 4.0})
        for (bool by_cost : {false, true}) {
          SCOPED_TRACE(testing::Message() << shape.name << ", " << types << " types, loads ×" << scale
                                          << (by_cost ? ", by cost" : ", by diameter"));
          const Network net = shape.make(scale);
          SizingRun run;
          run.catalogue = by_cost ? priced(steel(types), {9, 10, 14, 15, 30}) : steel(types);
          const Sizing s = size_pipes(net, run);
          if (!s.ok) {
            // Too little catalogue for the loads: refused by the nodes, never a choice.
            EXPECT_EQ(s.errors.at(0).problem, Problem::not_sizable) << s.errors.at(0).text;
            EXPECT_FALSE(exhaustive(net, indices(net, {}), run.catalogue, by_cost).found);
            continue;
          }
          expect_local_optimum(net, run, s);
        }
}

// An irregular generated town (dense centre, outskirts, parallel pipes):
// 30 sections sized; the same choice on one thread and on four.
TEST(Sizing, GeneratedTownOnAnyNumberOfThreads) {
  for (netgen::Category category : {netgen::Category::Low, netgen::Category::Medium}) {
    SCOPED_TRACE(category == netgen::Category::Low ? "low" : "medium");
    Network net = netgen::generated_calc_network(300, category, 1);
    const Outcome as_built = calculate(net);
    ASSERT_TRUE(as_built.ok);
    net.min_pressure_kpa = as_built.summary.lowest_pressure_kpa - 0.1;
    SizingRun run;
    for (std::size_t j = 0; j < net.sections.size() && run.sections.size() < 30; j += 7)
      run.sections.push_back(net.sections[j].id);
    run.catalogue = {{1, 5.1, 0.01, {}}, {2, 7.0, 0.01, {}}, {3, 10.0, 0.01, {}}, {4, 15.0, 0.01, {}},
                     {5, 20.7, 0.01, {}}, {6, 30.9, 0.01, {}}, {7, 40.8, 0.01, {}}};
    run.jobs = 1;
    const Sizing one = size_pipes(net, run);
    ASSERT_TRUE(one.ok) << one.errors.at(0).text;
    expect_local_optimum(net, run, one);
    run.jobs = 4;
    const Sizing four = size_pipes(net, run);
    ASSERT_EQ(four.chosen.size(), one.chosen.size());
    for (std::size_t k = 0; k < one.chosen.size(); ++k) EXPECT_EQ(four.chosen[k].type, one.chosen[k].type);
  }
}

// A type dearer than another that is at least as wide and no rougher is never
// the better choice: it is never chosen.
TEST(Sizing, DominatedTypeIsNeverChosen) {
  const Network net = tree(2.0);
  SizingRun run;
  run.catalogue = priced(steel(5), {9, 10, 14, 15, 30});
  run.catalogue.push_back({9, 7.5, 0.01, 20.0});  // narrower than type 4 and dearer
  const Sizing s = size_pipes(net, run);
  ASSERT_TRUE(s.ok) << s.errors.at(0).text;
  for (const SizedSection& c : s.chosen) EXPECT_NE(c.type, 9) << "section " << c.section;
}

TEST(Sizing, RefusesWhatItCannotSizeByName) {
  const auto no_min = [] {
    Network n = tree(1.0);
    n.min_pressure_kpa.reset();
    return n;
  };
  const auto too_high_min = [] {
    Network n = tree(4.0);
    n.min_pressure_kpa = 2.99;
    return n;
  };
  const struct {
    const char* name;
    Network net;
    std::vector<std::int64_t> sections;
    std::vector<PipeType> catalogue;
    Problem problem;
    Subject subject;
    std::int64_t id;
  } cases[] = {
      {"no minimum pressure", no_min(), {}, steel(3), Problem::no_min_pressure, Subject::network, 0},
      {"a section not in the network", tree(1.0), {2, 99}, steel(3), Problem::unknown_sized_section,
       Subject::section, 99},
      {"no type to choose from", tree(1.0), {}, {}, Problem::bad_catalogue, Subject::network, 0},
      {"costs of some types only", tree(1.0), {}, {{1, 5.1, 0.01, 3.0}, {2, 7.0, 0.01, {}}}, Problem::bad_catalogue,
       Subject::network, 0},
      {"a type twice", tree(1.0), {}, {{1, 5.1, 0.01, {}}, {1, 7.0, 0.01, {}}}, Problem::bad_catalogue,
       Subject::network, 1},
      {"a zero diameter", tree(1.0), {}, {{1, 0, 0.01, {}}, {2, 7.0, 0.01, {}}}, Problem::bad_catalogue,
       Subject::network, 1},
      // Even Ø159 everywhere leaves the far nodes below 2.99 kPa: the lowest is named first.
      {"too low even with the largest types", too_high_min(), {}, steel(5), Problem::not_sizable, Subject::node, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SizingRun run;
    run.sections = c.sections;
    run.catalogue = c.catalogue;
    const Sizing s = size_pipes(c.net, run);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.chosen.empty());
    ASSERT_FALSE(s.errors.empty());
    EXPECT_EQ(s.errors.front().problem, c.problem) << s.errors.front().text;
    EXPECT_EQ(s.errors.front().subject, c.subject);
    EXPECT_EQ(s.errors.front().id, c.id) << s.errors.front().text;
  }
}

// Sections in series, on a ring with a chord and on a ring between two
// sources, where the descent alone stopped short of the optimum (one section
// up two steps and two others down): the full search of a small set finds
// it. Checked against every combination: the choice is feasible, and none
// cheaper is.
TEST(Sizing, SmallLoopsAndSeriesGetTheExhaustiveOptimum) {
  int infeasible = 0, exact = 0;
  // The loads where the descent alone missed on four types (four misses);
  // on five types it missed as well, but every combination of five types
  // takes long to calculate under the sanitizers.
  for (auto make : {tree, ring, two_sources})
    for (int types : {4})
      for (double scale : {1.0, 1.5, 2.0, 4.0})
        for (bool by_cost : {false, true}) {
          SCOPED_TRACE(testing::Message() << types << " types, loads ×" << scale << (by_cost ? ", by cost" : ""));
          const Network net = make(scale);
          SizingRun run;
          run.catalogue = by_cost ? priced(steel(types), {9, 10, 14, 15, 30}) : steel(types);
          const Sizing s = size_pipes(net, run);
          if (!s.ok) {  // the largest types break the rule: refused (tested above)
            ++infeasible;
            continue;
          }
          EXPECT_TRUE(s.exact);
          exact += s.exact;
          expect_local_optimum(net, run, s);
          const Best cheaper = exhaustive(net, indices(net, {}), run.catalogue, by_cost, s.cost * (1 - 1e-9));
          EXPECT_FALSE(cheaper.found) << "a combination at " << cheaper.cost << " against " << s.cost;
        }
  // The loads span sizable cases and refused ones; most are sizable.
  EXPECT_GT(exact, infeasible);
}

}  // namespace
}  // namespace gascalc
