// The second stage of a generated city: the pipes sized for the flows a
// spanning tree from the sources gives them, so that the drop from a source
// to the farthest node stays within what the pressure class allows. Internal
// to netgen.
#pragma once

#include <vector>

#include "netgen/city.hpp"
#include "netgen/layout.hpp"

namespace netgen {

// The figures of a pressure class, gauge kPa.
struct PressureClass {
  double source_kpa;
  double min_kpa;     // the network's minimum pressure
  double target_kpa;  // the lowest pressure the sizing aims at
  double load_factor; // loads against a low-pressure network's houses
};

const PressureClass& pressure_class(Category c);

struct Sized {
  std::vector<int> pipe_type;  // per edge, after the second lines were added
  Estimate estimate;
};

// Sizes every edge, turns each so that its a end is the upstream one, adds
// the second lines beside a few mains (new edges at the end), and scales the
// consumers' loads down where even the widest pipe would not carry them.
Sized size_network(Draft& draft, const General& general, const std::vector<Pipe>& pipes,
                   SplitMix64& rng);

}  // namespace netgen
