// The flow and pressure calculation of a gas network: check the input, solve
// for pressures and flows, report the results with their warnings. No I/O.
#pragma once

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"

namespace gascalc {

Outcome calculate(const Network& network, const Options& options = {});

}  // namespace gascalc
