// A generated city (netgen) as the calculation's input.
#pragma once

#include "gascalc/network.hpp"
#include "netgen/city.hpp"

namespace gascalc::test {

Network from_city(const netgen::City& city);
Network generated_city(long nodes, netgen::Category category, std::uint64_t seed);

}  // namespace gascalc::test
