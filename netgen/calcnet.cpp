/*
 * Flattens a City into the calculation's tables: references by node index become node numbers, and
 * the pipe type of a section becomes the dimensions themselves. The generated variant builds the
 * city first and takes the same path.
 */
#include "netgen/calcnet.hpp"

#include <map>

namespace netgen {

gascalc::Network calc_network(const City& city) {
  gascalc::Network net;
  net.category = city.general.category == Category::Low      ? gascalc::Category::low
                 : city.general.category == Category::Medium ? gascalc::Category::medium
                                                             : gascalc::Category::high;
  net.gas = {city.general.density_kg_m3, city.general.viscosity_m2_s};
  net.local_loss_percent = city.general.local_loss_percent;
  net.min_pressure_kpa = city.general.min_pressure_kpa;
  for (const Node& n : city.nodes) net.nodes.push_back({n.number, 0});
  // c.node is an index, usable here because net.nodes was just filled in the order of city.nodes;
  // consumers sharing a node add up.
  for (const Consumer& c : city.consumers) net.nodes[c.node].load_m3_h += c.load_m3_h;
  std::map<int, const Pipe*> pipes;
  for (const Pipe& p : city.pipes) pipes[p.type] = &p;
  for (const Section& s : city.sections) {
    // at() throws std::out_of_range for a type the pipe list lacks. Dividing by 10 turns
    // millimetres into centimetres: a 159x4.5 pipe has a bore of 150 mm and goes in as 15.
    const Pipe& p = *pipes.at(s.pipe_type);
    net.sections.push_back({s.number, city.nodes[s.node1].number, city.nodes[s.node2].number,
                            s.length_m, p.inner_mm() / 10, p.roughness_mm / 10});
  }
  for (const Source& s : city.sources)
    net.sources.push_back({city.nodes[s.node].number, s.pressure_kpa});
  return net;
}

gascalc::Network generated_calc_network(long nodes, Category category, std::uint64_t seed) {
  return calc_network(generate_city({nodes, seed, category}));
}

}  // namespace netgen
