#include "netdesk/core/results.hpp"

#include "netdesk/core/sqlite.hpp"

namespace netdesk {

namespace results {

// The results of the last calculation, kept beside the input with the
// input's version they were computed from (calc_run holds one row).
void create_tables(sqlite3* db) {
  sql::exec(db,
            "CREATE TABLE calc_run (id INTEGER PRIMARY KEY CHECK (id = 1), computed_at TEXT NOT NULL,"
            " input_version INTEGER NOT NULL, converged INTEGER NOT NULL, iterations INTEGER NOT NULL,"
            " max_imbalance_m3_h REAL NOT NULL, lowest_pressure_kpa REAL NOT NULL,"
            " lowest_node INTEGER NOT NULL, total_load_m3_h REAL NOT NULL) STRICT;"
            "CREATE TABLE calc_warnings (seq INTEGER PRIMARY KEY, table_name TEXT NOT NULL,"
            " number INTEGER NOT NULL, text TEXT NOT NULL) STRICT;"
            "CREATE TABLE node_results (node INTEGER PRIMARY KEY, pressure_kpa REAL NOT NULL) STRICT;"
            "CREATE TABLE section_results (number INTEGER PRIMARY KEY, flow_m3_h REAL NOT NULL,"
            " velocity_m_s REAL NOT NULL, dp_kpa REAL NOT NULL, reynolds REAL NOT NULL,"
            " lambda REAL NOT NULL, at_regime_boundary INTEGER NOT NULL) STRICT;"
            "CREATE TABLE source_results (seq INTEGER PRIMARY KEY, node INTEGER NOT NULL,"
            " flow_m3_h REAL NOT NULL) STRICT");
}

// Each stored warning keeps its kind and figure, so that the screens group
// them as the console does (rows stored before keep kind '').
void add_warning_kinds(sqlite3* db) {
  sql::exec(db,
            "ALTER TABLE calc_warnings ADD COLUMN kind TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE calc_warnings ADD COLUMN value REAL NOT NULL DEFAULT 0");
}

// What the results screens sort and filter by stands in the results'
// tables, indexed: each node's load and each section's end pressures as the
// calculation had them, so that a page sorted by any of them is read through
// an index instead of sorting 10⁵ joined rows.
void add_report_columns(sqlite3* db) {
  sql::exec(db,
            "ALTER TABLE node_results ADD COLUMN load_m3_h REAL NOT NULL DEFAULT 0;"
            "ALTER TABLE section_results ADD COLUMN p1_kpa REAL;"
            "ALTER TABLE section_results ADD COLUMN p2_kpa REAL;"
            "CREATE INDEX node_results_pressure ON node_results (pressure_kpa);"
            "CREATE INDEX node_results_load ON node_results (load_m3_h);"
            "CREATE INDEX section_results_flow ON section_results (flow_m3_h);"
            "CREATE INDEX section_results_velocity ON section_results (velocity_m_s);"
            "CREATE INDEX section_results_dp ON section_results (dp_kpa);"
            "CREATE INDEX section_results_reynolds ON section_results (reynolds);"
            "CREATE INDEX section_results_lambda ON section_results (lambda);"
            "CREATE INDEX section_results_p1 ON section_results (p1_kpa);"
            "CREATE INDEX section_results_p2 ON section_results (p2_kpa);"
            "CREATE INDEX section_results_boundary ON section_results (at_regime_boundary)");
  fill_report_columns(db);
}

// From the input as it stands in the results' own write transaction.
void fill_report_columns(sqlite3* db) {
  sql::exec(db,
            "UPDATE node_results SET load_m3_h ="
            " (SELECT total(c.load_m3_h) FROM consumers c WHERE c.node = node_results.node);"
            "UPDATE section_results SET"
            " p1_kpa = (SELECT r.pressure_kpa FROM sections s JOIN node_results r ON r.node = s.node1"
            " WHERE s.number = section_results.number),"
            " p2_kpa = (SELECT r.pressure_kpa FROM sections s JOIN node_results r ON r.node = s.node2"
            " WHERE s.number = section_results.number)");
}

}  // namespace results

namespace {

void store_summary(sqlite3* h, const CalcSummary& s) {
  sql::Statement run(h, "INSERT INTO calc_run VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?)");
  run.bind(1, s.computed_at);
  run.bind(2, s.input_version);
  run.bind(3, std::int64_t{s.converged});
  run.bind(4, std::int64_t{s.iterations});
  run.bind(5, s.max_imbalance_m3_h);
  run.bind(6, s.lowest_pressure_kpa);
  run.bind(7, s.lowest_node);
  run.bind(8, s.total_load_m3_h);
  run.run();
}

void store_warnings(sqlite3* h, const std::vector<CalcMessage>& warnings) {
  sql::Statement warning(h, "INSERT INTO calc_warnings (table_name, number, text, kind, value) VALUES (?, ?, ?, ?, ?)");
  for (const CalcMessage& w : warnings) {
    warning.bind(1, w.table);
    warning.bind(2, w.number);
    warning.bind(3, w.text);
    warning.bind(4, w.kind);
    warning.bind(5, w.value);
    warning.run();
  }
}

void store_values(sqlite3* h, const StoredResults& r) {
  sql::Statement node(h, "INSERT INTO node_results (node, pressure_kpa) VALUES (?, ?)");
  for (const NodeResult& n : r.nodes) {
    node.bind(1, n.node);
    node.bind(2, n.pressure_kpa);
    node.run();
  }
  sql::Statement section(h,
                         "INSERT INTO section_results (number, flow_m3_h, velocity_m_s, dp_kpa, reynolds, lambda,"
                         " at_regime_boundary) VALUES (?, ?, ?, ?, ?, ?, ?)");
  for (const SectionResult& x : r.sections) {
    section.bind(1, x.number);
    section.bind(2, x.flow_m3_h);
    section.bind(3, x.velocity_m_s);
    section.bind(4, x.dp_kpa);
    section.bind(5, x.reynolds);
    section.bind(6, x.lambda);
    section.bind(7, std::int64_t{x.at_regime_boundary});
    section.run();
  }
  sql::Statement source(h, "INSERT INTO source_results (node, flow_m3_h) VALUES (?, ?)");
  for (const SourceResult& x : r.sources) {
    source.bind(1, x.node);
    source.bind(2, x.flow_m3_h);
    source.run();
  }
}

}  // namespace

void store_results(Database& db, const StoredResults& r) {
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  sql::exec(h,
            "DELETE FROM calc_run; DELETE FROM calc_warnings; DELETE FROM node_results;"
            "DELETE FROM section_results; DELETE FROM source_results");
  store_summary(h, r.summary);
  store_warnings(h, r.warnings);
  store_values(h, r);
  results::fill_report_columns(h);
  write.commit();
}

std::optional<StoredResults> load_results(const Database& db) {
  sqlite3* h = sql::connection(db);
  sql::Transaction snapshot(h, sql::Transaction::Read);
  sql::Statement run(h,
                     "SELECT computed_at, input_version, converged, iterations, max_imbalance_m3_h, "
                     "lowest_pressure_kpa, lowest_node, total_load_m3_h FROM calc_run");
  if (!run.step()) return std::nullopt;
  StoredResults r;
  CalcSummary& s = r.summary;
  s.computed_at = run.text(0);
  s.input_version = run.integer(1);
  s.converged = run.integer(2) != 0;
  s.iterations = static_cast<int>(run.integer(3));
  s.max_imbalance_m3_h = run.real(4);
  s.lowest_pressure_kpa = run.real(5);
  s.lowest_node = run.integer(6);
  s.total_load_m3_h = run.real(7);
  sql::Statement warnings(h, "SELECT table_name, number, text, kind, value FROM calc_warnings ORDER BY seq");
  while (warnings.step())
    r.warnings.push_back({warnings.text(0), warnings.integer(1), warnings.text(2), warnings.text(3), warnings.real(4)});
  sql::Statement nodes(h, "SELECT node, pressure_kpa FROM node_results ORDER BY node");
  while (nodes.step()) r.nodes.push_back({nodes.integer(0), nodes.real(1)});
  sql::Statement sections(h,
                          "SELECT number, flow_m3_h, velocity_m_s, dp_kpa, reynolds, lambda, at_regime_boundary "
                          "FROM section_results ORDER BY number");
  while (sections.step())
    r.sections.push_back({sections.integer(0), sections.real(1), sections.real(2), sections.real(3),
                          sections.real(4), sections.real(5), sections.integer(6) != 0});
  sql::Statement sources(h, "SELECT node, flow_m3_h FROM source_results ORDER BY seq");
  while (sources.step()) r.sources.push_back({sources.integer(0), sources.real(1)});
  return r;
}

}  // namespace netdesk
