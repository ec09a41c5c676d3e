/*
 * Builds a city in stages that share one random generator: the layout gives a draft of nodes and
 * edges, sizing gives a pipe type per edge, and both are moved or copied into the City's tables.
 * Tables refer to nodes by index, so numbering the nodes after the layout disturbs no reference.
 */
#include "netgen/city.hpp"

#include <stdexcept>

#include "netgen/layout.hpp"
#include "netgen/names.hpp"
#include "netgen/numbering.hpp"
#include "netgen/sizing.hpp"
#include "netgen/prng.hpp"

namespace netgen {

std::string_view category_name(Category c) {
  return c == Category::Low ? "low" : c == Category::Medium ? "medium" : "high";
}

// Compares with category_name, so both directions share one spelling; the match is exact, and
// "Low" gives nullopt.
std::optional<Category> parse_category(std::string_view text) {
  for (Category c : {Category::Low, Category::Medium, Category::High})
    if (text == category_name(c)) return c;
  return std::nullopt;
}

namespace {

General general_data(Category c) {
  General g;
  g.name = "Город (сгенерировано)";
  g.category = c;
  g.min_pressure_kpa = pressure_class(c).min_kpa;
  return g;
}

// Up to the work files' 10,999 distinct numbers the order of node_number;
// beyond, 1..N.
void number_nodes(std::vector<Node>& nodes) {
  const bool fits = static_cast<long>(nodes.size()) <= kDistinctNumbers;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const long index = static_cast<long>(k);
    nodes[k].number = fits ? node_number(index) : index + 1;
  }
}

}  // namespace

City generate_city(const CityOptions& o) {
  if (o.nodes < 1 || o.nodes > kMaxCityNodes)
    throw std::invalid_argument("a city takes 1 to " + std::to_string(kMaxCityNodes) + " nodes");
  SplitMix64 rng(o.seed);
  City city;
  city.general = general_data(o.category);
  city.pipes = pipe_catalogue();
  city.districts = city_districts();
  // Both calls take the same rng, so one more draw in the layout changes what sizing gets from it
  // for the same seed.
  Draft draft = lay_out(o.nodes, pressure_class(o.category).load_factor, rng);
  Sized sized = size_network(draft, city.general, city.pipes, rng);

  city.metres_per_unit = draft.metres_per_unit;
  city.nodes = std::move(draft.nodes);
  number_nodes(city.nodes);
  for (std::size_t e = 0; e < draft.edges.size(); ++e) {
    const Edge& x = draft.edges[e];
    // sized.pipe_type runs parallel to draft.edges; the edge at index 0 becomes section 1.
    city.sections.push_back({static_cast<long>(e) + 1, x.a, x.b, x.length_m, sized.pipe_type[e], x.district});
  }
  const double source_kpa = pressure_class(o.category).source_kpa;
  // The station's name comes from city.nodes, as draft.nodes has been moved from by now.
  for (std::size_t s : draft.sources) city.sources.push_back({s, source_kpa, city.nodes[s].name});
  city.consumers = std::move(draft.consumers);
  city.estimate = std::move(sized.estimate);
  return city;
}

std::string workfile_limit_error(const City& city) {
  // The range -999..9999 has 999 + 1 + 9999 = 10,999 values, so a city of 11,000 nodes can be
  // generated but gets a message here.
  if (static_cast<long>(city.nodes.size()) <= kDistinctNumbers) return {};
  return std::to_string(city.nodes.size()) + " nodes: the work files' node numbers (-999..9999) hold " +
         std::to_string(kDistinctNumbers) + " at most";
}

}  // namespace netgen
