// A gas network written as an EPANET input file (.inp), so that the standard
// water-network solver can be timed on the same topology, loads and diameters
// (bench/epanet-compare). Only the work is comparable, not the results: see
// docs/performance.md for how the units map.
#pragma once
#include <ostream>

#include "gascalc/network.hpp"

namespace bench {

// The head EPANET is given for a gauge pressure in kPa, metres: the column of
// gas at normal density that the drop law of the network's category turns
// into a Darcy–Weisbach head loss of the normal flow.
double epanet_head_m(const gascalc::Network& network, double pressure_kpa);

// Junctions with the loads (CMH), the sources as reservoirs, the sections as
// Darcy–Weisbach pipes; one steady state at the given tolerances.
void write_inp(std::ostream& out, const gascalc::Network& network, double tolerance);

}  // namespace bench
