// The outage of each section in turn: for every chosen section, the network
// solved with that section out of service, and what its outage does — the
// lowest pressure and its node, the nodes below the minimum, the nodes and the
// load cut off. Each case starts from the base state (one section changes
// little), the cases run on a pool of threads, and each thread analyzes the
// system's shape once for all its cases; the nodes each outage cuts off are
// known from one pass over the network before the first case. No I/O.
//
// Exports outage_of_each_section(); imports calculate() for the base state and
// the model and Newton solver (model.hpp, newton.hpp) for the cases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"

namespace gascalc {

struct OutageCase {
  std::int64_t section = 0;
  bool solved = false;             // false: the case did not converge (error says why)
  bool deliverable = true;         // false: a supplied node would fall below the atmosphere
  double lowest_pressure_kpa = 0;  // among the supplied nodes; NaN when none is supplied
  std::int64_t lowest_node = 0;
  int nodes_below_min = 0;         // supplied nodes below the minimum pressure (below the atmosphere too)
  int nodes_cut_off = 0;
  double load_cut_off_m3_h = 0;
  double load_below_min_m3_h = 0;  // the load at the nodes below the minimum
  int iterations = 0;
  std::string error;               // Russian, for the user, when !solved
};

struct OutageStudy {
  bool ok = false;                 // false: the base state itself was refused (errors)
  std::vector<Message> errors;
  Summary base;                    // the base state's summary
  std::vector<OutageCase> cases;   // worst first (see rank_outages)
};

struct OutageRun {
  std::vector<std::int64_t> sections;  // empty: every section
  int jobs = 0;                        // threads; 0: one per core
  Options options;
  // Called after each case with the count done and the total, from the
  // worker threads one at a time (under a lock): for a progress bar.
  std::function<void(std::size_t done, std::size_t total)> progress;
};

OutageStudy outage_of_each_section(const Network& network, const OutageRun& run = {});

// Worst first: the cases that did not converge, then by the load that loses
// its supply or gets it below the minimum pressure (cut off plus below the
// minimum), then by the lowest pressure, then by section number.
void rank_outages(std::vector<OutageCase>& cases);

}  // namespace gascalc
