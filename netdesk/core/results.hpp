// The results of a calculation: their types, their tables, their store and
// their read. This module is the tables' one owner; the calculation, the
// screens, the work files and the export use it.
//
// The database holds the base results of the current input and, beside
// them in tables of their own, the results of each named scenario (the same
// columns and a name) and the last study of the outage of each section. The
// base results' tables are what they always were: a scenario never writes
// over them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

struct sqlite3;

namespace netdesk {

// A warning or an error of the calculation, naming the record it is about
// (table empty when it is about the network as a whole).
struct CalcMessage {
  std::string table;          // "nodes", "sections", ...
  std::int64_t number = 0;    // record number in that table
  std::string text;           // Russian
  // What kind of message it is ("below_min_pressure", ...; empty when
  // unknown) and the figure it is about (the pressure in kPa, the load in
  // m³/h), for the grouping of the console and the screens.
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
  // Why a run needed no iteration: "no_loops", "between_sources"; empty when
  // it iterated, or for a run stored before the reason was kept.
  std::string direct{};
  int nodes_cut_off = 0;          // by an outage: without any source
  double load_cut_off_m3_h = 0;
  int nodes_below_min = 0;
};

struct NodeResult {
  std::int64_t node = 0;
  double pressure_kpa = 0;    // gauge; NaN where an outage cut the node off (scenarios only)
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

// Replaces every stored result in one transaction; nothing changes if it fails.
void store_results(Database& db, const StoredResults& results);
// The stored results, or nullopt when the database holds none. Whether they
// belong to the current input: summary.input_version == db.input_version().
std::optional<StoredResults> load_results(const Database& db);
// The stored results' summary with one node's or one section's row only
// (none where it has no result): what a click on the map shows, without
// reading the 10^5 rows of a city network. nullopt when there are no results.
std::optional<StoredResults> load_node_result(const Database& db, std::int64_t node);
std::optional<StoredResults> load_section_result(const Database& db, std::int64_t section);

// A named scenario's results, replaced whole in one transaction; the base
// results and the other scenarios' stay as they are.
void store_scenario_results(Database& db, const std::string& name, const StoredResults& results);
std::optional<StoredResults> load_scenario_results(const Database& db, const std::string& name);
// The names of the scenarios with stored results, in name order.
std::vector<std::string> scenario_result_names(const Database& db);

// One section's outage as the study stored it (gascalc's OutageCase).
struct OutageRow {
  std::int64_t section = 0;
  bool solved = true;               // false: the case did not converge (error says why)
  bool deliverable = true;          // false: a supplied node would fall below the atmosphere
  double lowest_pressure_kpa = 0;   // NaN where no node is supplied
  std::int64_t lowest_node = 0;
  int nodes_below_min = 0;
  int nodes_cut_off = 0;
  double load_cut_off_m3_h = 0;
  double load_below_min_m3_h = 0;
  std::string error{};
};

struct OutageStudyRows {
  std::int64_t input_version = 0;
  std::string computed_at;
  std::vector<OutageRow> rows;      // worst first
};

// The last study of the outage of each section, replaced whole.
void store_outages(Database& db, const OutageStudyRows& study);
std::optional<OutageStudyRows> load_outages(const Database& db);

namespace results {
// The schema's steps that made the result tables: version 2 made them,
// version 3 gave each warning its kind and figure, version 5 the
// columns and indexes the results screens read.
void create_tables(sqlite3* db);
void add_warning_kinds(sqlite3* db);
// Version 5: each node's load and each section's end pressures beside the
// results, and an index on every column the results screens sort by.
void add_report_columns(sqlite3* db);
void fill_report_columns(sqlite3* db);
// Version 6: the base run's reason for no iteration, the scenarios' results
// and the outage study.
void add_scenarios(sqlite3* db);
// A scenario's stored results, gone, inside the caller's write transaction.
void drop_scenario(sqlite3* db, const std::string& name);
}  // namespace results

}  // namespace netdesk
