// The calculation's input read from the database's tables: general data,
// pipes, sections, nodes, the consumers' loads summed by node, sources.
#pragma once

#include <string>
#include <vector>

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"
#include "netdesk/calc/calculation.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/core/network.hpp"

namespace netdesk::calc {

struct Input {
  gascalc::Network network;
  std::string name;                  // the network's name (general data)
  std::int64_t version = 0;          // the input's version the snapshot holds
  std::vector<CalcMessage> errors;   // what the tables lack for a calculation
};

// One read transaction: a consistent snapshot of the input.
Input read_input(const Database& db);
// The same from a snapshot already read.
Input input_from(const NetworkInput& data);

// The table a solver message is about.
std::string table_of(gascalc::Subject subject);

}  // namespace netdesk::calc
