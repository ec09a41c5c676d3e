// The results of a calculation: their types, their tables, their store and
// their read. This module is the tables' one owner; the calculation, the
// screens, the work files and the export use it.
//
// The database holds one set of results, the base results of the current
// input. The tables are written and read only here and whole, so a second
// set (a named variant of the network's loads, say) needs a name column in
// each table and a name argument to store_results and load_results, and no
// change anywhere else.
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

// Replaces every stored result in one transaction; nothing changes if it fails.
void store_results(Database& db, const StoredResults& results);
// The stored results, or nullopt when the database holds none. Whether they
// belong to the current input: summary.input_version == db.input_version().
std::optional<StoredResults> load_results(const Database& db);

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
}  // namespace results

}  // namespace netdesk
