// The network checked and turned into indices: what the solver iterates on.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gascalc/friction.hpp"
#include "gascalc/network.hpp"
#include "gascalc/results.hpp"

namespace gascalc {

struct Model {
  Category category = Category::low;
  int nodes = 0;
  std::vector<int> node1, node2;        // per section, node indices
  std::vector<SectionLaw> laws;         // per section
  std::vector<double> load;             // per node, m³/h
  std::vector<bool> fixed;              // per node: an in-service source holds its head
  std::vector<double> fixed_head;       // per node, where fixed
  std::vector<bool> non_return;         // per node, where fixed: the source closes rather than take gas
  // Per node: a source record's node, in service or not. Such nodes are never
  // folded into trees, so that a closed or taken-out source keeps the shape
  // of the system that is solved.
  std::vector<bool> source_node;
  std::vector<bool> section_out;        // per section: out of service
  std::vector<bool> cut_off;            // per node: no in-service path to an in-service source
  // Sections at each node (compressed rows): adjacency[first[i] .. first[i+1]).
  std::vector<int> first, adjacency;
  double total_load = 0;
};

// The head the drop law works in: Pa gauge for low pressure, the square of
// the absolute pressure in MPa² for medium and high pressure.
double head_of_pressure(Category category, double pressure_kpa);
double pressure_of_head(Category category, double head);
// The absolute pressure in kPa where a head ends the physical range: heads
// below it cannot be delivered.
double lowest_head(Category category);

// A section's velocity in m/s, never negative, at its mean absolute pressure
// and the normal temperature (the input gives no gas temperature).
double velocity_m_s(double inner_diameter_cm, double flow_m3_h, double p1_kpa, double p2_kpa);
// The highest velocity allowed in the network's category, m/s.
double velocity_limit(const Network& network);

// Every input error at once, each naming its record; an empty list and the
// model when the network can be solved.
std::vector<Message> build_model(const Network& network, Model& model);

// The sections named by their ids, as indices into the network's sections
// in the order named (every section when `ids` is empty and `all_if_none`);
// each id the network lacks is handed to `unknown` instead.
std::vector<int> section_indices(const Network& network, const std::vector<std::int64_t>& ids, bool all_if_none,
                                 const std::function<void(std::int64_t)>& unknown);

// Takes the outage's sections and sources out of service and marks the nodes
// it cuts off; an error per record the network does not have.
std::vector<Message> take_out(const Network& network, const Outage& outage, Model& model);

// The nodes no in-service section path joins to an in-service source.
void mark_cut_off(Model& model);

}  // namespace gascalc
