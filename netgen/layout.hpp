// The first stage of a generated city: where its nodes lie and which pipes
// join them, before the pipes are sized. Internal to netgen.
#pragma once

#include <cstddef>
#include <vector>

#include "netgen/city.hpp"
#include "netgen/prng.hpp"

namespace netgen {

// What a pipe is for; it decides the sizes it may take.
enum class Role { Feeder, Street, Service, Valve };

struct Edge {
  std::size_t a = 0;
  std::size_t b = 0;
  double length_m = 0;
  Role role = Role::Street;
  int district = 0;
};

struct Draft {
  double metres_per_unit = 1.0;
  std::vector<Node> nodes;           // numbers not yet given
  std::vector<int> node_district;
  std::vector<Edge> edges;
  std::vector<std::size_t> sources;  // node indices, one per station
  std::vector<Consumer> consumers;   // loads before the sizing scales them
};

// Exactly `nodes` nodes (1 or more), every one joined to a source.
Draft lay_out(long nodes, double load_factor, SplitMix64& rng);

}  // namespace netgen
