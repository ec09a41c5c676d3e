/*
 * Creates and extends the result tables, and stores and loads whole sets of results in them. The
 * base calculation and the scenarios share one path: a Set picks the table names and decides
 * whether a scenario name is bound ahead of the other values. store() replaces a set in one write
 * transaction, and load() reads one back in one snapshot, taking the summary row as the sign that
 * the set exists. Figures that may be missing are NaN in memory and NULL in the tables. The outage
 * study has its own pair of functions on the same pattern.
 */
#include "netdesk/core/results.hpp"

#include <cmath>
#include <limits>

#include "netdesk/core/sqlite.hpp"

namespace netdesk {

namespace results {

// The results of the last calculation, kept beside the input with the
// input's version they were computed from (calc_run holds one row).
void create_tables(sqlite3* db) {
  // The figures of the base tables are NOT NULL, unlike many in the scenario tables: bind_real()
  // turns a NaN into NULL, so a base result with a NaN pressure or flow is refused by the
  // constraint.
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
  // SQLite adds a NOT NULL column only with a default that is not NULL, and the rows already
  // stored take that default.
  sql::exec(db,
            "ALTER TABLE calc_warnings ADD COLUMN kind TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE calc_warnings ADD COLUMN value REAL NOT NULL DEFAULT 0");
}

// A scenario's results in tables of their own, each row under the
// scenario's name; a node cut off by an outage has no pressure (NULL). The
// outage study keeps one row per section, worst first (rank).
void add_scenarios(sqlite3* db) {
  // ALTER TABLE has no IF NOT EXISTS for a column, hence the look-up first. With the IF NOT EXISTS
  // on the tables below, the function can run on a database that already has some or all of this.
  if (!sql::has_column(db, "calc_run", "direct"))
    sql::exec(db, "ALTER TABLE calc_run ADD COLUMN direct TEXT NOT NULL DEFAULT ''");
  // The order of columns in scenario_runs, outage_run and outage_results is part of the contract:
  // store_summary() and store_outages() insert into them without naming columns. The keys of the
  // scenario tables begin with the name, so that one scenario's rows are found and deleted through
  // the key's index, and seq or a node number may repeat between scenarios.
  sql::exec(db,
            "CREATE TABLE IF NOT EXISTS scenario_runs (name TEXT PRIMARY KEY, computed_at TEXT NOT NULL,"
            " input_version INTEGER NOT NULL, converged INTEGER NOT NULL, iterations INTEGER NOT NULL,"
            " max_imbalance_m3_h REAL NOT NULL, lowest_pressure_kpa REAL, lowest_node INTEGER NOT NULL,"
            " total_load_m3_h REAL NOT NULL, direct TEXT NOT NULL, nodes_cut_off INTEGER NOT NULL,"
            " load_cut_off_m3_h REAL NOT NULL, nodes_below_min INTEGER NOT NULL) STRICT;"
            "CREATE TABLE IF NOT EXISTS scenario_warnings (name TEXT NOT NULL, seq INTEGER NOT NULL, table_name TEXT NOT NULL,"
            " number INTEGER NOT NULL, text TEXT NOT NULL, kind TEXT NOT NULL, value REAL NOT NULL,"
            " PRIMARY KEY (name, seq)) STRICT;"
            "CREATE TABLE IF NOT EXISTS scenario_node_results (name TEXT NOT NULL, node INTEGER NOT NULL, pressure_kpa REAL,"
            " PRIMARY KEY (name, node)) STRICT;"
            "CREATE TABLE IF NOT EXISTS scenario_section_results (name TEXT NOT NULL, number INTEGER NOT NULL,"
            " flow_m3_h REAL, velocity_m_s REAL, dp_kpa REAL, reynolds REAL,"
            " lambda REAL, at_regime_boundary INTEGER NOT NULL, PRIMARY KEY (name, number)) STRICT;"
            "CREATE TABLE IF NOT EXISTS scenario_source_results (name TEXT NOT NULL, seq INTEGER NOT NULL, node INTEGER NOT NULL,"
            " flow_m3_h REAL NOT NULL, PRIMARY KEY (name, seq)) STRICT;"
            "CREATE TABLE IF NOT EXISTS outage_run (id INTEGER PRIMARY KEY CHECK (id = 1), computed_at TEXT NOT NULL,"
            " input_version INTEGER NOT NULL) STRICT;"
            "CREATE TABLE IF NOT EXISTS outage_results (rank INTEGER PRIMARY KEY, section INTEGER NOT NULL, solved INTEGER NOT NULL,"
            " deliverable INTEGER NOT NULL, lowest_pressure_kpa REAL, lowest_node INTEGER NOT NULL,"
            " nodes_below_min INTEGER NOT NULL, nodes_cut_off INTEGER NOT NULL, load_cut_off_m3_h REAL NOT NULL,"
            " load_below_min_m3_h REAL NOT NULL, error TEXT NOT NULL) STRICT");
}

// Removes one scenario's rows from the five scenario tables; a name with no rows deletes nothing.
// No transaction is opened here, so the five deletes stand or fall together only inside one held
// by the caller.
void drop_scenario(sqlite3* db, const std::string& name) {
  for (const char* table : {"scenario_runs", "scenario_warnings", "scenario_node_results", "scenario_section_results",
                            "scenario_source_results"}) {
    // A table name cannot be a bound parameter, so it is joined in from the fixed list above; the
    // scenario's name is bound.
    sql::Statement remove(db, std::string("DELETE FROM ") + table + " WHERE name = ?");
    remove.bind(1, std::string_view(name));
    remove.run();
  }
}

// What the results screens sort and filter by stands in the results'
// tables, indexed: each node's load and each section's end pressures as the
// calculation had them, so that a page sorted by any of them is read through
// an index instead of sorting 10⁵ joined rows.
void add_report_columns(sqlite3* db) {
  // These statements have no existence checks, so they can run once per database: a second ADD
  // COLUMN fails on the duplicate name. The tables of create_tables() have to be there already,
  // and so do consumers and sections, which the fill below reads.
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
  // Rows stored earlier get their figures now; otherwise they would show a load of 0 and no end
  // pressures until the next calculation.
  fill_report_columns(db);
}

// From the input as it stands in the results' own write transaction.
void fill_report_columns(sqlite3* db) {
  // total() gives 0.0 for a node without consumers, where sum() would give NULL and break the NOT
  // NULL of load_m3_h. Consumers of 1.5 and 2 at one node give 3.5. The end pressures are looked
  // up in node_results, so its rows must be stored first; a section no longer in the input, or an
  // end node without a result, leaves NULL.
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

// Where a set of results lives: the base tables, or a scenario's rows in
// the scenario tables (every statement then starts with the name).
struct Set {
  // The flag alone decides which tables are used; a default Set is the base results.
  bool scenario = false;
  std::string name;
  // "warnings", "node_results", "section_results", "source_results"
  std::string table(std::string_view kind) const {
    // "warnings" becomes calc_warnings or scenario_warnings; "node_results" stays as it is for the
    // base set and becomes scenario_node_results for a scenario. Only the warnings have a prefix
    // in the base set.
    return (scenario ? "scenario_" : kind == "warnings" ? "calc_" : "") + std::string(kind);
  }
  // Goes in front of a column list; the statement then needs one more "?" in front of its values,
  // which bind_name() fills.
  std::string name_column() const { return scenario ? "name, " : ""; }
  // Empty for the base set, whose tables hold nothing but that set, so a statement without it
  // covers the whole table.
  std::string where() const { return scenario ? " WHERE name = ?" : ""; }
  // Binds the name, if any; the index of the first value after it.
  int bind_name(sql::Statement& st) const {
    // Values start at 1 in the base set and at 2 after a scenario's name; callers count on from
    // the returned index, so the same binding code serves both.
    if (!scenario) return 1;
    st.bind(1, std::string_view(name));
    return 2;
  }
};

// Stores NaN, the mark of a figure that does not exist, as NULL; real_or_nan() is the way back.
// Used for the figures a cut-off node or section may lack.
void bind_real(sql::Statement& st, int at, double value) {
  if (std::isnan(value)) st.bind_null(at);
  else st.bind(at, value);
}

double real_or_nan(const sql::Statement& st, int column) {
  return st.is_null(column) ? std::numeric_limits<double>::quiet_NaN() : st.real(column);
}

void store_summary(sqlite3* h, const Set& set, const CalcSummary& s) {
  // The scenario row has 13 values: the name, the nine figures both sets share, then three about
  // the outage. The base row has the literal id 1 and the nine. The bindings below follow the
  // order of the columns exactly.
  const std::string sql =
      set.scenario ? "INSERT INTO scenario_runs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                   : "INSERT INTO calc_run (id, computed_at, input_version, converged, iterations, max_imbalance_m3_h,"
                     " lowest_pressure_kpa, lowest_node, total_load_m3_h, direct) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  sql::Statement run(h, sql);
  // computed_at lands at 1 and direct at 9 for the base set, or at 2 and 10 for a scenario, whose
  // last three values then take 11 to 13.
  const int at = set.bind_name(run);
  run.bind(at, s.computed_at);
  run.bind(at + 1, s.input_version);
  run.bind(at + 2, std::int64_t{s.converged});
  run.bind(at + 3, std::int64_t{s.iterations});
  run.bind(at + 4, s.max_imbalance_m3_h);
  bind_real(run, at + 5, s.lowest_pressure_kpa);
  run.bind(at + 6, s.lowest_node);
  run.bind(at + 7, s.total_load_m3_h);
  run.bind(at + 8, s.direct);
  // calc_run has no columns for these three, so a base summary is stored without them.
  if (set.scenario) {
    run.bind(at + 9, std::int64_t{s.nodes_cut_off});
    run.bind(at + 10, s.load_cut_off_m3_h);
    run.bind(at + 11, std::int64_t{s.nodes_below_min});
  }
  run.run();
}

void store_warnings(sqlite3* h, const Set& set, const std::vector<CalcMessage>& warnings) {
  // Prepared once and bound again for each warning, the name included.
  sql::Statement warning(h, "INSERT INTO " + set.table("warnings") + " (" + set.name_column() +
                                "seq, table_name, number, text, kind, value) VALUES (" + (set.scenario ? "?, " : "") +
                                "?, ?, ?, ?, ?, ?)");
  // Numbered from 1 in the order given, which is the order load() returns. Restarting at 1 meets
  // no old row, because delete_set() has emptied the set before.
  std::int64_t seq = 0;
  for (const CalcMessage& w : warnings) {
    const int at = set.bind_name(warning);
    warning.bind(at, ++seq);
    warning.bind(at + 1, w.table);
    warning.bind(at + 2, w.number);
    warning.bind(at + 3, w.text);
    warning.bind(at + 4, w.kind);
    warning.bind(at + 5, w.value);
    warning.run();
  }
}

// Writes the nodes, sections and sources of a set that delete_set() has just cleared. A node or
// section listed twice breaks the primary key. The load and the end pressures of the base tables
// are not written here: fill_report_columns() works them out afterwards.
void store_values(sqlite3* h, const Set& set, const StoredResults& r) {
  const std::string name_mark = set.scenario ? "?, " : "";
  sql::Statement node(h, "INSERT INTO " + set.table("node_results") + " (" + set.name_column() +
                             "node, pressure_kpa) VALUES (" + name_mark + "?, ?)");
  for (const NodeResult& n : r.nodes) {
    const int at = set.bind_name(node);
    node.bind(at, n.node);
    bind_real(node, at + 1, n.pressure_kpa);
    node.run();
  }
  sql::Statement section(h, "INSERT INTO " + set.table("section_results") + " (" + set.name_column() +
                                "number, flow_m3_h, velocity_m_s, dp_kpa, reynolds, lambda, at_regime_boundary) VALUES (" +
                                name_mark + "?, ?, ?, ?, ?, ?, ?)");
  for (const SectionResult& x : r.sections) {
    const int at = set.bind_name(section);
    section.bind(at, x.number);
    // In a scenario these five figures may be NULL, for a section that has no flow computed; the
    // boundary flag is stored in either case.
    bind_real(section, at + 1, x.flow_m3_h);
    bind_real(section, at + 2, x.velocity_m_s);
    bind_real(section, at + 3, x.dp_kpa);
    bind_real(section, at + 4, x.reynolds);
    bind_real(section, at + 5, x.lambda);
    section.bind(at + 6, std::int64_t{x.at_regime_boundary});
    section.run();
  }
  sql::Statement source(h, "INSERT INTO " + set.table("source_results") + " (" + set.name_column() +
                               "seq, node, flow_m3_h) VALUES (" + name_mark + "?, ?, ?)");
  // Sources are keyed by their position, not by their node, so the order is kept and a node may
  // occur more than once.
  std::int64_t seq = 0;
  for (const SourceResult& x : r.sources) {
    const int at = set.bind_name(source);
    source.bind(at, ++seq);
    source.bind(at + 1, x.node);
    source.bind(at + 2, x.flow_m3_h);
    source.run();
  }
}

// Clears the summary and the four detail tables of one set. For a scenario the condition on the
// name leaves the other scenarios' rows alone; for the base set the tables are emptied.
void delete_set(sqlite3* h, const Set& set) {
  const std::string runs = set.scenario ? "scenario_runs" : "calc_run";
  for (const std::string& table : {runs, set.table("warnings"), set.table("node_results"), set.table("section_results"),
                                   set.table("source_results")}) {
    sql::Statement del(h, "DELETE FROM " + table + set.where());
    set.bind_name(del);
    del.run();
  }
}

// Replaces a set as a whole, so a reader finds either the former results or the new ones. The
// delete comes first because the new rows reuse the same keys, such as id 1, the name or the node
// numbers.
void store(Database& db, const Set& set, const StoredResults& r) {
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  delete_set(h, set);
  store_summary(h, set, r.summary);
  store_warnings(h, set, r.warnings);
  store_values(h, set, r);
  // Has to follow store_values(), since the end pressures are read from the node rows just
  // written. Only the base tables have these columns.
  if (!set.scenario) results::fill_report_columns(h);
  write.commit();
}

std::optional<CalcSummary> load_summary(sqlite3* h, const Set& set) {
  // The scenario's extra columns go last, so that indexes 0 to 8 mean the same in both sets.
  const std::string extra = set.scenario ? ", nodes_cut_off, load_cut_off_m3_h, nodes_below_min" : "";
  sql::Statement run(h, "SELECT computed_at, input_version, converged, iterations, max_imbalance_m3_h, "
                        "lowest_pressure_kpa, lowest_node, total_load_m3_h, direct" + extra + " FROM " +
                            (set.scenario ? "scenario_runs" : "calc_run") + set.where());
  set.bind_name(run);
  // A missing summary row means that the set has no results; load() and load_one() pass this on as
  // nullopt.
  if (!run.step()) return std::nullopt;
  CalcSummary s;
  s.computed_at = run.text(0);
  s.input_version = run.integer(1);
  s.converged = run.integer(2) != 0;
  s.iterations = static_cast<int>(run.integer(3));
  s.max_imbalance_m3_h = run.real(4);
  s.lowest_pressure_kpa = real_or_nan(run, 5);
  s.lowest_node = run.integer(6);
  s.total_load_m3_h = run.real(7);
  s.direct = run.text(8);
  // For the base set these keep the values a new CalcSummary has.
  if (set.scenario) {
    s.nodes_cut_off = static_cast<int>(run.integer(9));
    s.load_cut_off_m3_h = run.real(10);
    s.nodes_below_min = static_cast<int>(run.integer(11));
  }
  return s;
}

// Reads a whole set back; the columns of each SELECT are in the order of the fields they are
// pushed into, so the two change together.
std::optional<StoredResults> load(const Database& db, const Set& set) {
  sqlite3* h = sql::connection(db);
  // Keeps the five queries on one state of the database: without it a calculation stored in
  // between could pair an old summary with new rows.
  sql::Transaction snapshot(h, sql::Transaction::Read);
  std::optional<CalcSummary> summary = load_summary(h, set);
  if (!summary) return std::nullopt;
  StoredResults r;
  r.summary = *summary;
  // seq restores the order in which store_warnings() received the warnings.
  sql::Statement warnings(h, "SELECT table_name, number, text, kind, value FROM " + set.table("warnings") +
                                 set.where() + " ORDER BY seq");
  set.bind_name(warnings);
  while (warnings.step())
    r.warnings.push_back({warnings.text(0), warnings.integer(1), warnings.text(2), warnings.text(3), warnings.real(4)});
  sql::Statement nodes(h, "SELECT node, pressure_kpa FROM " + set.table("node_results") + set.where() + " ORDER BY node");
  set.bind_name(nodes);
  while (nodes.step()) r.nodes.push_back({nodes.integer(0), real_or_nan(nodes, 1)});
  // A NULL figure comes back as NaN, and the flag as a bool.
  sql::Statement sections(h, "SELECT number, flow_m3_h, velocity_m_s, dp_kpa, reynolds, lambda, at_regime_boundary "
                             "FROM " + set.table("section_results") + set.where() + " ORDER BY number");
  set.bind_name(sections);
  while (sections.step())
    r.sections.push_back({sections.integer(0), real_or_nan(sections, 1), real_or_nan(sections, 2),
                          real_or_nan(sections, 3), real_or_nan(sections, 4), real_or_nan(sections, 5),
                          sections.integer(6) != 0});
  // By position rather than by node, as store_values() numbered them.
  sql::Statement sources(h, "SELECT node, flow_m3_h FROM " + set.table("source_results") + set.where() + " ORDER BY seq");
  set.bind_name(sources);
  while (sources.step()) r.sources.push_back({sources.integer(0), sources.real(1)});
  return r;
}

}  // namespace

// Set{} selects the base tables, so scenario results are left as they are.
void store_results(Database& db, const StoredResults& r) { store(db, Set{}, r); }
std::optional<StoredResults> load_results(const Database& db) { return load(db, Set{}); }

namespace {

// The base results' summary and one record's row, read in one snapshot:
// `read_row` adds the row (if stored) to the results.
template <typename ReadRow>
std::optional<StoredResults> load_one(const Database& db, const char* query, std::int64_t number, ReadRow read_row) {
  // The query must have one parameter, the record's number. Without a summary the answer is
  // nullopt; with a summary but no such row it is the summary with empty lists, so a caller can
  // tell "never calculated" from "no result for this record". Warnings are not loaded.
  sqlite3* h = sql::connection(db);
  sql::Transaction snapshot(h, sql::Transaction::Read);
  std::optional<CalcSummary> summary = load_summary(h, Set{});
  if (!summary) return std::nullopt;
  StoredResults r;
  r.summary = *summary;
  sql::Statement row(h, query);
  row.bind(1, number);
  if (row.step()) read_row(row, r);
  return r;
}

}  // namespace

// Gives at most one node, as node is the table's primary key; the sections and sources stay empty.
std::optional<StoredResults> load_node_result(const Database& db, std::int64_t node) {
  return load_one(db, "SELECT node, pressure_kpa FROM node_results WHERE node = ?", node,
                  [](const sql::Statement& row, StoredResults& r) { r.nodes.push_back({row.integer(0), real_or_nan(row, 1)}); });
}

std::optional<StoredResults> load_section_result(const Database& db, std::int64_t section) {
  return load_one(db,
                  "SELECT number, flow_m3_h, velocity_m_s, dp_kpa, reynolds, lambda, at_regime_boundary "
                  "FROM section_results WHERE number = ?",
                  section, [](const sql::Statement& row, StoredResults& r) {
                    // Takes the columns by position, in the order of the query above.
                    r.sections.push_back({row.integer(0), real_or_nan(row, 1), real_or_nan(row, 2), real_or_nan(row, 3),
                                          real_or_nan(row, 4), real_or_nan(row, 5), row.integer(6) != 0});
                  });
}

// Replaces the rows under this name only; the base results and the other scenarios stay.
void store_scenario_results(Database& db, const std::string& name, const StoredResults& r) {
  store(db, Set{true, name}, r);
}
std::optional<StoredResults> load_scenario_results(const Database& db, const std::string& name) {
  return load(db, Set{true, name});
}

// Lists the scenarios that have a summary row, which is the same row load_scenario_results() needs
// in order to return anything.
std::vector<std::string> scenario_result_names(const Database& db) {
  sqlite3* h = sql::connection(db);
  sql::Statement names(h, "SELECT name FROM scenario_runs ORDER BY name");
  std::vector<std::string> out;
  while (names.step()) out.push_back(names.text(0));
  return out;
}

// Replaces the one stored study with this one, in a single transaction.
void store_outages(Database& db, const OutageStudyRows& study) {
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  // outage_run admits only id 1 and the ranks begin at 1 again, so the old rows have to go before
  // the inserts.
  sql::exec(h, "DELETE FROM outage_run; DELETE FROM outage_results");
  sql::Statement run(h, "INSERT INTO outage_run VALUES (1, ?, ?)");
  run.bind(1, study.computed_at);
  run.bind(2, study.input_version);
  run.run();
  sql::Statement row(h, "INSERT INTO outage_results VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // The rank is simply the position in study.rows, from 1: nothing is sorted here, so the caller
  // hands the rows over worst first.
  std::int64_t rank = 0;
  for (const OutageRow& o : study.rows) {
    row.bind(1, ++rank);
    row.bind(2, o.section);
    row.bind(3, std::int64_t{o.solved});
    row.bind(4, std::int64_t{o.deliverable});
    // NULL when there is no lowest pressure, which load_outages() turns back into NaN.
    bind_real(row, 5, o.lowest_pressure_kpa);
    row.bind(6, o.lowest_node);
    row.bind(7, std::int64_t{o.nodes_below_min});
    row.bind(8, std::int64_t{o.nodes_cut_off});
    row.bind(9, o.load_cut_off_m3_h);
    row.bind(10, o.load_below_min_m3_h);
    row.bind(11, o.error);
    row.run();
  }
  write.commit();
}

std::optional<OutageStudyRows> load_outages(const Database& db) {
  sqlite3* h = sql::connection(db);
  sql::Transaction snapshot(h, sql::Transaction::Read);
  sql::Statement run(h, "SELECT computed_at, input_version FROM outage_run");
  // The run row, not the outage rows, shows that a study exists: a study with no rows is returned
  // as an empty list, not as nullopt.
  if (!run.step()) return std::nullopt;
  // The struct takes the input version before the time, the reverse of the SELECT, hence column 1
  // first.
  OutageStudyRows study{run.integer(1), run.text(0), {}};
  // ORDER BY rank gives back the order of the stored study; the rank itself is not returned.
  sql::Statement rows(h, "SELECT section, solved, deliverable, lowest_pressure_kpa, lowest_node, nodes_below_min,"
                         " nodes_cut_off, load_cut_off_m3_h, load_below_min_m3_h, error FROM outage_results ORDER BY rank");
  while (rows.step())
    study.rows.push_back({rows.integer(0), rows.integer(1) != 0, rows.integer(2) != 0, real_or_nan(rows, 3),
                          rows.integer(4), static_cast<int>(rows.integer(5)), static_cast<int>(rows.integer(6)),
                          rows.real(7), rows.real(8), rows.text(9)});
  return study;
}

}  // namespace netdesk
