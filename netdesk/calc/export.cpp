/*
 * Writes stored calculation results as CSV files or as workbook sheets. The CSV path formats
 * numbers into text through n() and pressure(), while the sheets keep numeric cells and carry the
 * decimals in the column's format. Sheets for the whole network join the results with the input by
 * node and section number; result_page_sheet() instead converts a page that is already selected.
 * Both exports compare the input version stored with the results with the database's: the CSV
 * export reports the outcome, the workbook export leaves outdated results out.
 */
#include "netdesk/calc/export.hpp"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "netdesk/calc/numbers.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/network.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk::calc {
namespace {

namespace d = decimals;

// A figure an outage leaves undefined (a cut-off node's pressure, the drop
// of a section without pressure at its ends) stays an empty field.
std::string n(double v, int decimals) { return std::isnan(v) ? "" : result_number(v, decimals); }
std::string n(std::int64_t v) { return std::to_string(v); }

std::string pressure(double kpa) { return n(kpa, d::kPressure); }

// An empty scenario picks the base results, a name that scenario's. Absence ends in a Refusal, so
// callers can dereference the returned value without a test.
std::optional<StoredResults> stored(const Database& db, const std::string& scenario) {
  if (scenario.empty()) {
    std::optional<StoredResults> r = load_results(db);
    if (!r) throw Refusal("В базе данных нет результатов расчёта: сначала рассчитайте сеть");
    return r;
  }
  std::optional<StoredResults> r = load_scenario_results(db, scenario);
  if (!r)
    throw Refusal("В базе данных нет результатов сценария «" + scenario +
                  "»: рассчитайте его командой netdesk calc с --scenario");
  return r;
}

using workbook::Cell;
using workbook::Shown;

Shown fixed(int digits) { return {Shown::Fixed, digits}; }
constexpr Shown kInteger{Shown::Integer}, kText{Shown::Text};

// An input column's header and showing, as on its input sheet.
workbook::SheetColumn input_column(std::string_view table, std::string_view column) {
  // The found column is dereferenced at once, so the names passed must exist in the table's
  // description. Integer columns are shown as integers, other types in the general form.
  const Column& c = *find_column(table_named(table), column);
  return {header_of(c), c.type == ColumnType::Integer ? kInteger : Shown{Shown::General}};
}

// Joins by node number: pressures from the results, name and coordinates from the input sheet
// already built, loads from the input snapshot. The results decide the rows and their order, so a
// node absent from them gets no row.
workbook::Sheet node_sheet(const StoredResults& r, const workbook::Sheet& nodes, const NetworkInput& input) {
  workbook::Sheet sheet{"node_results",
                        {input_column("nodes", "number"),
                         {"Давление, кПа", fixed(d::kPressure)},
                         input_column("nodes", "name"),
                         input_column("nodes", "x"),
                         input_column("nodes", "y"),
                         {"Нагрузка, м³/ч", fixed(d::kFlow)},
                         {"Ниже наименьшего допустимого давления", kText}},
                        {}};
  // Holds pointers into nodes.rows, so that sheet must stay unchanged until the rows are built.
  // Node numbers are kept as doubles in cell 0, hence the cast, and std::get throws if the cell
  // holds another type. For a repeated number emplace keeps the first row.
  std::unordered_map<std::int64_t, const std::vector<Cell>*> node_row;
  for (const std::vector<Cell>& row : nodes.rows) node_row.emplace(static_cast<std::int64_t>(std::get<double>(row[0])), &row);
  std::unordered_map<std::int64_t, double> load;
  for (const NodeLoad& n : input.nodes) load.emplace(n.node, n.load_m3_h);
  // The calculation's own verdict, as its warnings said it.
  std::unordered_set<std::int64_t> below;
  // The table is tested along with the kind because a record number has meaning only within its
  // table.
  for (const CalcMessage& m : r.warnings)
    if (m.kind == "below_min_pressure" && m.table == "nodes") below.insert(m.number);
  sheet.rows.reserve(r.nodes.size());
  for (const NodeResult& x : r.nodes) {
    auto at = node_row.find(x.node);
    // The indexes follow the column order of the nodes input sheet: 3 is the name, 1 and 2 are x
    // and y. A change to that order must be repeated here. A node without an input row gets blank
    // cells, while a missing load becomes 0.
    auto cell = [&](std::size_t i) { return at == node_row.end() ? Cell{} : (*at->second)[i]; };
    auto l = load.find(x.node);
    sheet.rows.push_back({static_cast<double>(x.node), x.pressure_kpa, cell(3), cell(1), cell(2),
                          l == load.end() ? 0.0 : l->second, below.count(x.node) ? Cell{std::string("да")} : Cell{}});
  }
  return sheet;
}

// A full row has thirteen cells: six from the result, then seven from the input and the node
// pressures. They are matched to the headers by position alone, so a new column needs its header
// and its cell at the same place.
workbook::Sheet section_sheet(const StoredResults& r, const NetworkInput& input) {
  workbook::Sheet sheet{"section_results",
                        {input_column("sections", "number"),
                         {"Расход, м³/ч", fixed(d::kFlow)},
                         {"Скорость, м/с", fixed(d::kVelocity)},
                         {"Потеря давления, кПа", fixed(d::kDrop)},
                         {"Число Рейнольдса", fixed(d::kReynolds)},
                         {"Коэффициент трения λ", fixed(d::kLambda)},
                         input_column("sections", "node1"),
                         input_column("sections", "node2"),
                         input_column("sections", "length_m"),
                         input_column("sections", "pipe_type"),
                         {"Наружный диаметр × толщина стенки, мм", kText},
                         {"Давление в начале P1, кПа", fixed(d::kPressure)},
                         {"Давление в конце P2, кПа", fixed(d::kPressure)}},
                        {}};
  std::unordered_map<std::int64_t, const SectionData*> section;
  for (const SectionData& s : input.sections) section.emplace(s.number, &s);
  std::unordered_map<std::int64_t, double> pressure;
  for (const NodeResult& n : r.nodes) pressure.emplace(n.node, n.pressure_kpa);
  // A node without a result gives a blank cell, which stays distinct from a pressure of 0.
  auto pressure_at = [&](std::int64_t node) {
    auto p = pressure.find(node);
    return p == pressure.end() ? Cell{} : Cell{p->second};
  };
  sheet.rows.reserve(r.sections.size());
  for (const SectionResult& x : r.sections) {
    std::vector<Cell> row{static_cast<double>(x.number), x.flow_m3_h, x.velocity_m_s, x.dp_kpa, x.reynolds, x.lambda};
    auto at = section.find(x.number);
    if (at == section.end()) {
      // With no input for this section, the six result cells are padded with empty ones to the
      // thirteen columns, so the row stays as wide as the header.
      row.resize(sheet.columns.size());
    } else {
      const SectionData& s = *at->second;
      // P1 and P2 follow the input's node1 and node2, whatever the sign of the flow. A section
      // without pipe data keeps its other cells and leaves the size blank.
      row.insert(row.end(), {static_cast<double>(s.node1), static_cast<double>(s.node2), s.length_m,
                             static_cast<double>(s.pipe_type),
                             s.pipe ? Cell{format_real(s.pipe->outer_mm) + " × " + format_real(s.pipe->wall_mm)} : Cell{},
                             pressure_at(s.node1), pressure_at(s.node2)});
    }
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

}  // namespace

namespace {

// input_book must contain the sheet named nodes, because the pointer found here is dereferenced.
// Taking the sheets as an argument lets export_workbook() reuse the ones it has already built.
std::vector<workbook::Sheet> results_of(const Database& db, const StoredResults& results,
                                        const std::vector<workbook::Sheet>& input_book) {
  const NetworkInput input = read_network_input(db);
  const workbook::Sheet* nodes = nullptr;
  for (const workbook::Sheet& sheet : input_book)
    if (sheet.name == "nodes") nodes = &sheet;
  std::vector<workbook::Sheet> sheets;
  sheets.push_back(node_sheet(results, *nodes, input));
  sheets.push_back(section_sheet(results, input));
  return sheets;
}

}  // namespace

// Does not compare the results' version with the input's; export_workbook() makes that test itself
// before it adds these sheets.
std::vector<workbook::Sheet> result_sheets(const Database& db, const StoredResults& results) {
  return results_of(db, results, input_sheets(db));
}

int result_decimals(ResultColumn::Quantity quantity) {
  switch (quantity) {
    case ResultColumn::Pressure: return d::kPressure;
    case ResultColumn::Flow: return d::kFlow;
    case ResultColumn::Velocity: return d::kVelocity;
    case ResultColumn::Drop: return d::kDrop;
    case ResultColumn::Reynolds: return d::kReynolds;
    case ResultColumn::Lambda: return d::kLambda;
    case ResultColumn::None: break;
  }
  // Cannot be mistaken for a number of decimals: 0 is a valid answer, given for Reynolds numbers,
  // so callers must test for >= 0 and not for non-zero.
  return -1;
}

// Header column i describes cell i of the rows, so kind must be the one the page was read for.
// Text is the default showing, which integer and real columns replace; a column without a unit is
// headed by its label alone.
workbook::Sheet result_page_sheet(ResultKind kind, const ResultPage& page) {
  const auto columns = result_columns(kind);
  workbook::Sheet sheet{kind == ResultKind::Nodes ? "node_results" : "section_results", {}, {}};
  for (const ResultColumn& c : columns) {
    Shown shown = kText;
    if (c.type == ResultColumn::Integer) shown = kInteger;
    if (c.type == ResultColumn::Real) shown = result_decimals(c.quantity) >= 0 ? fixed(result_decimals(c.quantity)) : Shown{Shown::General};
    sheet.columns.push_back({std::string(c.label) + (c.unit.empty() ? "" : ", " + std::string(c.unit)), shown});
  }
  sheet.rows.reserve(page.rows.size());
  for (const std::vector<ResultCell>& row : page.rows) {
    std::vector<Cell>& cells = sheet.rows.emplace_back();
    cells.reserve(columns.size());
    // Stops at the shorter of the two: cells beyond the known columns are dropped, and a short row
    // gives a short sheet row.
    for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
      const ResultCell& cell = row[i];
      // Null is tested first because it overrides the column's type. A flag of 0 also gives an
      // empty cell, so in the sheet it looks the same as a null.
      if (cell.null) cells.emplace_back();
      else if (columns[i].type == ResultColumn::Text) cells.emplace_back(cell.text);
      else if (columns[i].type == ResultColumn::Flag) cells.emplace_back(cell.number != 0 ? Cell{std::string("да")} : Cell{});
      else cells.emplace_back(cell.number);
    }
  }
  return sheet;
}

// With no stored results both flags stay false; results of the current input version set results
// and add their two sheets; results of another version set stale and add none. The input sheets
// are written in all three cases.
WorkbookExport export_workbook(const Database& db, const std::filesystem::path& file) {
  std::vector<workbook::Sheet> sheets = input_sheets(db);
  WorkbookExport out;
  if (const std::optional<StoredResults> r = load_results(db)) {
    out.results = r->summary.input_version == db.input_version();
    out.stale = !out.results;
    // results_of() returns a vector of its own before the first push_back, so growing sheets
    // cannot disturb the nodes sheet it reads from.
    if (out.results)
      for (workbook::Sheet& sheet : results_of(db, *r, sheets)) sheets.push_back(std::move(sheet));
  }
  workbook::write(file, sheets);
  for (const workbook::Sheet& sheet : sheets) out.sheets.push_back(sheet.name);
  return out;
}

// The four texts are built in full before the folder is made, so a Refusal from stored() comes
// before anything is written. Results of an older input are still exported; the current flag and
// the summary's column of that name tell them apart.
ResultsExport export_results(const Database& db, const std::filesystem::path& dir, const std::string& scenario,
                             bool excel) {
  const std::optional<StoredResults> r = stored(db, scenario);
  ResultsExport out;
  out.current = r->summary.input_version == db.input_version();
  std::string nodes = csv::line({"node", "pressure_kpa"});
  for (const NodeResult& x : r->nodes) nodes += csv::line({n(x.node), pressure(x.pressure_kpa)});
  std::string sections = csv::line({"number", "flow_m3_h", "velocity_m_s", "dp_kpa", "reynolds", "lambda"});
  for (const SectionResult& x : r->sections)
    sections += csv::line({n(x.number), n(x.flow_m3_h, d::kFlow), n(x.velocity_m_s, d::kVelocity),
                             n(x.dp_kpa, d::kDrop), n(x.reynolds, d::kReynolds), n(x.lambda, d::kLambda)});
  std::string sources = csv::line({"node", "flow_m3_h"});
  for (const SourceResult& x : r->sources) sources += csv::line({n(x.node), n(x.flow_m3_h, d::kFlow)});
  const CalcSummary& s = r->summary;
  std::string summary = csv::line({"computed_at", "input_version", "current", "converged", "iterations",
                                   "max_imbalance_m3_h", "lowest_pressure_kpa", "lowest_node",
                                   "total_load_m3_h", "warnings"});
  // The ten values must keep the order of the ten header names above. The imbalance is written as
  // a plain number, without the "<" form of imbalance_text(), so the column stays numeric; the
  // last value is the count of warnings.
  summary += csv::line({s.computed_at, n(s.input_version), out.current ? "yes" : "no", s.converged ? "yes" : "no",
                        n(std::int64_t{s.iterations}), n(s.max_imbalance_m3_h, d::kImbalance),
                        pressure(s.lowest_pressure_kpa), n(s.lowest_node), n(s.total_load_m3_h, d::kFlow), n(static_cast<std::int64_t>(r->warnings.size()))});
  files::make_folder(dir);
  for (auto& [name, text] : {std::pair<std::string, std::string*>{"node_results.csv", &nodes},
                             {"section_results.csv", &sections},
                             {"source_results.csv", &sources},
                             {"summary.csv", &summary}}) {
    // Both modes share the same text up to this point; excel affects only the form in which it is
    // written.
    files::replace(dir / name, excel ? csv::for_excel(*text) : *text);
    out.files.push_back(name);
  }
  return out;
}

}  // namespace netdesk::calc
