// Irregular gas networks for tests and for the speed measurement: a dense
// looped centre, sparse tree-like outskirts, coincident nodes joined by very
// short sections, parallel pipes, one to three sources.
#pragma once

#include <cstdint>

#include "gascalc/network.hpp"

namespace gascalc::test {

struct CityShape {
  int nodes = 300;
  Category category = Category::low;
  std::uint64_t seed = 1;
  double load_scale = 1;   // multiplies every consumer load
};

Network random_city(const CityShape& shape);

}  // namespace gascalc::test
