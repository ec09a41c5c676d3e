// The flow and pressure calculation of the network in a database: its input
// taken from the tables, the solver run, the results stored beside the input
// with the input's version (netdesk/core/results.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"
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

namespace calc {
// The solver's outcome as netdesk keeps it, stored when it succeeded: as the
// base results (scenario empty) or as that scenario's.
CalcOutcome keep_outcome(Database& db, const gascalc::Outcome& out, std::int64_t input_version,
                         const std::string& scenario);
// The results with those out of service, computed and not stored (the map
// shows one outage of the study so); nullopt when they cannot be computed.
std::optional<StoredResults> outage_preview(const Database& db, const gascalc::Outage& outage);
// What a message of the solver is, for the grouping ("below_min_pressure"...).
CalcMessage message_of(const gascalc::Message& m);
std::string utc_now();
}  // namespace calc

}  // namespace netdesk
