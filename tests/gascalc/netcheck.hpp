// Checks of a solved network that do not trust the solver: the balance at
// every node from the reported flows, and the drop law of every section and
// around every loop from the reported flows and pressures.
#pragma once

#include <string>

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"

namespace gascalc::test {

struct Worst {
  double imbalance = 0;     // largest node imbalance / total flow scale
  double loop = 0;          // largest loop-law residual / head spread
  double pressure_law = 0;  // largest |drop from pressures − drop from flow| / head spread
  // A non-return source: largest flow below zero, or, where closed, flow
  // given or its node below the source's pressure (relative, as above).
  double non_return = 0;
  int loops = 0;            // independent loops checked
  std::string where;        // the worst offender, for the failure message
};

Worst check(const Network& net, const Outcome& out);

}  // namespace gascalc::test
