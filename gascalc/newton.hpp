// Nodal Newton's method on the network's co-content: heads at the free nodes
// are the unknowns, each section's flow follows from its drop by the drop law
// inverted. The co-content is convex and once differentiable even where λ
// steps up, so an exact line search on its slope along the step always
// descends and cannot cycle. Heads are carried in double-double: a drop far
// below what a double resolves at the network's pressure still gives its
// section's flow exactly.
#pragma once

#include <vector>

#include "gascalc/model.hpp"

namespace gascalc {

struct Solution {
  bool converged = false;
  bool singular = false;       // the linear system could not be factorized
  int iterations = 0;
  double max_imbalance = 0;    // m³/h
  double last_step = 0;        // relative change of the last step
  std::vector<double> head;    // per node (rounded from the carried double-double)
  std::vector<double> drop;    // per section: head at node1 minus head at node2, exact
  std::vector<double> flow;    // per section
  std::vector<bool> held;      // per section: flow held at a step of λ
};

Solution solve(const Model& model, const Options& options);

}  // namespace gascalc
