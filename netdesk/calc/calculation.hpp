// The flow and pressure calculation of the network in a database: its input
// taken from the tables, the solver run, the results stored beside the input
// with the input's version (netdesk/core/results.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/results.hpp"

namespace netdesk {

struct CalcOutcome {
  bool ok = false;            // results were computed and stored
  CalcSummary summary;
  std::vector<CalcMessage> warnings;
  std::vector<CalcMessage> errors;  // non-empty: nothing was stored
};

// Reads the input, solves, and on success replaces the stored results in one
// transaction; on any error nothing is stored (the earlier results stay).
CalcOutcome calculate(Database& db);

}  // namespace netdesk
