// A generated city as the flow and pressure calculation's input: the loads
// summed per node, each section's inner diameter and roughness from its pipe.
// Apart from the city model (library netgen_calc) so that netgen itself needs
// no calculation library and builds everywhere.
#pragma once

#include <cstdint>

#include "gascalc/network.hpp"
#include "netgen/city.hpp"

namespace netgen {

gascalc::Network calc_network(const City& city);
// The city generate_city makes of these options, as the calculation's input.
gascalc::Network generated_calc_network(long nodes, Category category, std::uint64_t seed);

}  // namespace netgen
