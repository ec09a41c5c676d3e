/*
 * Turns a generated city into input for the gas calculation. The city's records point at nodes by
 * position in its node list, while sections and sources of the network name them by number. Nodes
 * are therefore copied first and in order, so that a position is valid in both lists.
 */
#include "citynet.hpp"

#include <map>

namespace gascalc::test {

Network from_city(const netgen::City& city) {
  Network net;
  net.category = city.general.category == netgen::Category::Low      ? Category::low
                 : city.general.category == netgen::Category::Medium ? Category::medium
                                                                     : Category::high;
  net.gas = {city.general.density_kg_m3, city.general.viscosity_m2_s};
  net.local_loss_percent = city.general.local_loss_percent;
  net.min_pressure_kpa = city.general.min_pressure_kpa;
  for (const netgen::Node& n : city.nodes) net.nodes.push_back({n.number, 0});
  // Consumers sharing a node add up their loads.
  for (const netgen::Consumer& c : city.consumers) net.nodes[c.node].load_m3_h += c.load_m3_h;
  std::map<int, const netgen::Pipe*> pipes;
  for (const netgen::Pipe& p : city.pipes) pipes[p.type] = &p;
  for (const netgen::Section& s : city.sections) {
    const netgen::Pipe& p = *pipes.at(s.pipe_type);
    // Millimetres become centimetres: 100 mm gives 10. A pipe type absent from the map throws at
    // the lookup above.
    net.sections.push_back({s.number, city.nodes[s.node1].number, city.nodes[s.node2].number,
                            s.length_m, p.inner_mm() / 10, p.roughness_mm / 10});
  }
  for (const netgen::Source& s : city.sources)
    net.sources.push_back({city.nodes[s.node].number, s.pressure_kpa});
  return net;
}

Network generated_city(long nodes, netgen::Category category, std::uint64_t seed) {
  return from_city(netgen::generate_city({nodes, seed, category}));
}

}  // namespace gascalc::test
