// Load cases and the comparison of two results. A scenario is the base
// network with its loads multiplied (all, and per node on top: a district's or
// a consumer's multiplier the caller has turned into its nodes' share),
// sources at changed pressures and sections and sources out of service. No I/O.
//
// Exports apply(), calculate() of a scenario and compare(); imports the
// calculation (calculate.hpp).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"

namespace gascalc {

struct Scenario {
  double load_multiplier = 1;                                   // every node's load
  std::vector<std::pair<std::int64_t, double>> node_loads;      // node, multiplier on top of the one above
  std::vector<std::pair<std::int64_t, double>> source_pressures;  // source's node, gauge kPa
  Outage outage;
};

// The network of the scenario; an error per record it names that the network
// does not have and per multiplier that is negative or not a number.
std::vector<Message> apply(const Scenario& scenario, Network& network);

Outcome calculate(const Network& network, const Scenario& scenario, const Options& options = {});

struct Difference {
  std::int64_t id = 0;
  double a = 0, b = 0;     // pressure in kPa (nodes) or flow in m³/h (sections); NaN where there is none
  double difference = 0;   // b − a; NaN where either has none
};

struct Comparison {
  std::vector<Difference> nodes;     // by record: a's order, then those only in b
  std::vector<Difference> sections;
  double largest_pressure_difference_kpa = 0;  // by magnitude, signed
  std::int64_t largest_pressure_node = 0;
  double largest_flow_difference_m3_h = 0;
  std::int64_t largest_flow_section = 0;
};

// Result b against result a, record by record.
Comparison compare(const Outcome& a, const Outcome& b);

}  // namespace gascalc
