// The network checked and turned into indices: what the solver iterates on.
#pragma once

#include <cstdint>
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
  std::vector<bool> fixed;              // per node: a source holds its head
  std::vector<double> fixed_head;       // per node, where fixed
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

// Every input error at once, each naming its record; an empty list and the
// model when the network can be solved.
std::vector<Message> build_model(const Network& network, Model& model);

}  // namespace gascalc
