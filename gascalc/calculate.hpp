// The flow and pressure calculation of a gas network: check the input, solve
// for pressures and flows, report the results with their warnings. No I/O.
#pragma once

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"

namespace gascalc {

Outcome calculate(const Network& network, const Options& options = {});
// With sections and sources out of service: the nodes they alone fed are cut
// off (no pressure, their load not delivered), the rest solved as usual.
Outcome calculate(const Network& network, const Outage& outage, const Options& options = {});

// Why a run needed no iteration, after "Расчёт выполнен без итераций: ";
// empty for a run that iterated.
const char* direct_text(Direct direct);

}  // namespace gascalc
