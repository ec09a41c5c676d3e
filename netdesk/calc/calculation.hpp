// The flow and pressure calculation of the network in a database: its input
// taken from the tables, the solver run, the results stored beside the input
// with the input's version, and read back for reports, export and the map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk {

// A warning or an error of the calculation, naming the record it is about
// (table empty when it is about the network as a whole).
struct CalcMessage {
  std::string table;          // "nodes", "sections", ...
  std::int64_t number = 0;    // record number in that table
  std::string text;           // Russian
  // Of a fresh calculation (not stored): what kind of message it is
  // ("below_min_pressure", ...; empty when unknown) and the figure it is about
  // (the pressure in kPa, the load in m³/h), for the console's grouping.
  std::string kind{};
  double value = 0;
};

struct CalcSummary {
  bool converged = false;
  int iterations = 0;
  double max_imbalance_m3_h = 0;
  double lowest_pressure_kpa = 0;
  std::int64_t lowest_node = 0;
  double total_load_m3_h = 0;
  std::int64_t input_version = 0;
  std::string computed_at;    // ISO 8601, UTC
};

struct CalcOutcome {
  bool ok = false;            // results were computed and stored
  CalcSummary summary;
  std::vector<CalcMessage> warnings;
  std::vector<CalcMessage> errors;  // non-empty: nothing was stored
};

struct NodeResult {
  std::int64_t node = 0;
  double pressure_kpa = 0;    // gauge
};

struct SectionResult {
  std::int64_t number = 0;
  double flow_m3_h = 0;       // positive from node1 to node2
  double velocity_m_s = 0;
  double dp_kpa = 0;          // pressure at node1 minus at node2
  double reynolds = 0;
  double lambda = 0;
  bool at_regime_boundary = false;  // flow held where λ steps up (docs/calculation.md)
};

struct SourceResult {
  std::int64_t node = 0;
  double flow_m3_h = 0;
};

struct StoredResults {
  CalcSummary summary;
  std::vector<CalcMessage> warnings;
  std::vector<NodeResult> nodes;
  std::vector<SectionResult> sections;
  std::vector<SourceResult> sources;
};

// Reads the input, solves, and on success replaces the stored results in one
// transaction; on any error nothing is stored (the earlier results stay).
CalcOutcome calculate(Database& db);
// The stored results, or nullopt when the database holds none. Whether they
// belong to the current input: summary.input_version == db.input_version().
std::optional<StoredResults> load_results(const Database& db);

}  // namespace netdesk
