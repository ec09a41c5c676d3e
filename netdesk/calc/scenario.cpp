/*
 * Turns the user's scenario and outage texts into input for the gascalc solver, and its answers
 * into stored results, CSV text and workbook sheets. Both calculations read the network from the
 * database, stop with a list of messages if anything is wrong, and store only after the solver has
 * run. Parsers append to a shared error vector instead of throwing, so one attempt reports every
 * bad item. Comparison works on results already stored: it rebuilds solver outcomes from them and
 * lets gascalc pair the records. NaN marks a figure that does not exist and becomes an empty field
 * or cell.
 */
#include "netdesk/calc/scenario.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "gascalc/outages.hpp"
#include "gascalc/scenario.hpp"
#include "netdesk/calc/input.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/core/csv.hpp"

namespace netdesk::calc {
namespace {

namespace d = decimals;

// The comma-separated items of a list, blanks around each dropped.
std::vector<std::string> items(const std::string& text) {
  // Empty items vanish without an error: "3=1.5, ,4=2" gives "3=1.5" and "4=2".
  std::vector<std::string> out;
  std::size_t start = 0;
  // The end counts as a last comma; start then becomes size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(start, comma - start);
    const auto first = item.find_first_not_of(" \t");
    if (first != std::string::npos) out.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
    start = comma + 1;
  }
  return out;
}

// The whole text must be the number: "12a", "12 " and an empty text fail, because from_chars stops
// before the end or reports an error. It ignores the locale, so the decimal sign is always a
// point.
template <class Number>
bool read_number(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && at == end;
}

// "N=X" pairs of a scenario's list; `what` names the list in the error.
std::vector<std::pair<std::int64_t, double>> pairs(const std::string& text, const char* what,
                                                   std::vector<CalcMessage>& errors) {
  // Pairs keep the order of the text, and repeated numbers are kept too; what a repeat means is up
  // to the caller.
  std::vector<std::pair<std::int64_t, double>> out;
  for (const std::string& item : items(text)) {
    const auto eq = item.find('=');
    std::int64_t number = 0;
    double value = 0;
    // from_chars also accepts "inf" and "nan" for a double, so isfinite is needed to reject them.
    // Blanks around the '=' are rejected as well, since only the ends of an item are trimmed.
    if (eq == std::string::npos || !read_number(std::string_view(item).substr(0, eq), number) ||
        !read_number(std::string_view(item).substr(eq + 1), value) || !std::isfinite(value))
      errors.push_back({"scenarios", 0,
                        std::string("Сценарий: в списке ") + what + " не понято «" + item +
                            "»: пишите НОМЕР=ЗНАЧЕНИЕ через запятую, например 3=1.5"});
    else
      out.emplace_back(number, value);
  }
  return out;
}

// Per node, the multiplier that turns its consumers' load into the
// scenario's: each consumer's load times its district's and its own
// multiplier, summed, over the node's load.
std::vector<std::pair<std::int64_t, double>> node_multipliers(const std::vector<ConsumerLoad>& consumers,
                                                              const ScenarioDefinition& def,
                                                              std::vector<CalcMessage>& errors) {
  // When a list names the same number twice, the later multiplier replaces the earlier one.
  std::map<std::int64_t, double> district, consumer;
  for (auto [n, k] : pairs(def.districts, "районов", errors)) district[n] = k;
  for (auto [n, k] : pairs(def.consumers, "потребителей", errors)) consumer[n] = k;
  std::set<std::int64_t> districts_seen, consumers_seen;
  std::map<std::int64_t, std::pair<double, double>> node;  // base load, scenario load
  for (const ConsumerLoad& c : consumers) {
    // Both multipliers may apply to one consumer: district 2 and consumer 0.5 give k = 1. The
    // comma operator keeps the multiplication and the mark in the seen set under the same
    // condition.
    double k = 1;
    if (auto it = district.find(c.district); it != district.end()) k *= it->second, districts_seen.insert(c.district);
    if (auto it = consumer.find(c.consumer); it != consumer.end()) k *= it->second, consumers_seen.insert(c.consumer);
    node[c.node].first += c.load_m3_h;
    node[c.node].second += c.load_m3_h * k;
  }
  // A number that matched no consumer is reported, as a mistyped one would otherwise change
  // nothing and go unnoticed.
  for (const auto& [n, k] : district)
    if (!districts_seen.count(n))
      errors.push_back({"districts", n, "Сценарий: в районе " + std::to_string(n) + " нет потребителей"});
  for (const auto& [n, k] : consumer)
    if (!consumers_seen.count(n))
      errors.push_back({"consumers", n, "Сценарий: потребителя " + std::to_string(n) + " нет в таблице потребителей"});
  std::vector<std::pair<std::int64_t, double>> out;
  // Example: a node with consumers of 10 and 30 m³/h and multipliers 2 and 0.5 has base 40 and
  // scenario 20 + 15 = 35, so its multiplier is 0.875. A node without base load is left out, as
  // the division has no meaning there, and so is a node whose load did not change.
  for (const auto& [n, loads] : node)
    if (loads.first > 0 && loads.second != loads.first) out.emplace_back(n, loads.second / loads.first);
  return out;
}

std::string number_or_empty(double v, int decimals) { return std::isnan(v) ? "" : result_number(v, decimals); }

}  // namespace

// Each item is split at its first colon: "section:12" gives the kind "section" and the number 12.
// Without a colon the kind is empty and the item ends as an error. The number of a source is that
// of its node.
gascalc::Outage parse_outage(const std::string& text, std::vector<CalcMessage>& errors) {
  gascalc::Outage out;
  for (const std::string& item : items(text)) {
    const auto colon = item.find(':');
    const std::string kind = item.substr(0, colon == std::string::npos ? 0 : colon);
    std::int64_t number = 0;
    const bool read = colon != std::string::npos && read_number(std::string_view(item).substr(colon + 1), number);
    if (read && (kind == "section" || kind == "участок")) out.sections.push_back(number);
    else if (read && (kind == "source" || kind == "источник")) out.sources.push_back(number);
    else
      errors.push_back({"", 0, "В списке отключений не понято «" + item +
                                   "»: пишите section:НОМЕР (участок) или source:УЗЕЛ (источник) через запятую"});
  }
  return out;
}

std::vector<std::int64_t> parse_sections(const std::string& text, std::vector<CalcMessage>& errors) {
  std::vector<std::int64_t> out;
  // Empty means every section to the caller, so "all" returns at once, before the check below that
  // refuses an empty list.
  if (text == "all") return out;
  for (const std::string& item : items(text)) {
    std::int64_t number = 0;
    if (read_number(item, number)) out.push_back(number);
    else
      errors.push_back({"", 0, "В списке участков не понято «" + item +
                                   "»: пишите номера участков через запятую или all (все участки)"});
  }
  // Without this an empty or blank text would pass for "all". When an item has already been
  // reported, a second message would add nothing.
  if (out.empty() && errors.empty()) errors.push_back({"", 0, "Список участков пуст: задайте номера или all"});
  return out;
}

CalcOutcome calculate_scenario(Database& db, const ScenarioDefinition& def) {
  Input in = read_input(db);
  // Starts from the input's own errors and adds those of the scenario, so the user sees both kinds
  // together.
  std::vector<CalcMessage> errors = in.errors;
  gascalc::Scenario scenario;
  scenario.load_multiplier = def.load_multiplier;
  scenario.node_loads = node_multipliers(consumer_loads(db), def, errors);
  scenario.source_pressures = pairs(def.sources, "источников", errors);
  scenario.outage = parse_outage(def.off, errors);
  // Must stay ahead of the solver: the parsers leave out what they could not read, so the scenario
  // would be calculated without those items.
  if (!errors.empty()) {
    CalcOutcome refused;
    refused.errors = errors;
    return refused;
  }
  // The version read together with the network goes with the outcome, which ties the stored
  // results to the input they were calculated from.
  return keep_outcome(db, gascalc::calculate(in.network, scenario), in.version, def.name);
}

OutagesOutcome study_outages(Database& db, const OutagesRun& run) {
  OutagesOutcome outcome;
  Input in = read_input(db);
  // Errors of the input end the study here, before any section is taken out.
  outcome.errors = in.errors;
  if (!outcome.errors.empty()) return outcome;
  gascalc::OutageRun how;
  // An empty list is passed on as it is and stands for every section.
  how.sections = run.sections;
  how.jobs = run.jobs;
  how.progress = run.progress;
  const gascalc::OutageStudy study = gascalc::outage_of_each_section(in.network, how);
  for (const gascalc::Message& m : study.errors) outcome.errors.push_back(message_of(m));
  // A study that failed as a whole stores nothing; its messages are already in the outcome.
  if (!study.ok) return outcome;
  outcome.study.input_version = in.version;
  outcome.study.computed_at = utc_now();
  for (const gascalc::OutageCase& c : study.cases) {
    // Rows keep the order in which the study gives its cases. A case without a solution is kept
    // too, with its error text.
    outcome.study.rows.push_back({c.section, c.solved, c.deliverable, c.lowest_pressure_kpa, c.lowest_node,
                                  c.nodes_below_min, c.nodes_cut_off, c.load_cut_off_m3_h, c.load_below_min_m3_h,
                                  c.error});
    // Unsolved cases are only counted: ok still becomes true, so a caller that cares must look at
    // failed as well.
    if (!c.solved) ++outcome.failed;
  }
  store_outages(db, outcome.study);
  outcome.ok = true;
  return outcome;
}

std::string outages_csv(const OutageStudyRows& study) {
  std::string out = csv::line({"section", "lowest_pressure_kpa", "lowest_node", "nodes_below_min", "nodes_cut_off",
                               "load_cut_off_m3_h"});
  // The lowest node is written only beside a real pressure; when the case is unsolved or the
  // pressure is NaN, both fields are empty, so no node number stands without its figure.
  for (const OutageRow& r : study.rows)
    out += csv::line({std::to_string(r.section), r.solved ? number_or_empty(r.lowest_pressure_kpa, d::kPressure) : "",
                      r.solved && !std::isnan(r.lowest_pressure_kpa) ? std::to_string(r.lowest_node) : "",
                      std::to_string(r.nodes_below_min), std::to_string(r.nodes_cut_off),
                      result_number(r.load_cut_off_m3_h, d::kFlow)});
  return out;
}

namespace {

using workbook::Cell;
using workbook::Shown;

// An undefined figure (NaN) stays an empty cell, as it is an empty field.
Cell number_cell(double v) { return std::isnan(v) ? Cell{} : Cell{v}; }
// Cells hold numbers as doubles, which are exact for whole numbers up to 2^53.
Cell whole_cell(std::int64_t v) { return static_cast<double>(v); }

}  // namespace

// Cells carry the unrounded values and the column gives the decimals to show, whereas the CSV
// holds text already rounded. Each row's cells must follow the order of the columns declared here.
workbook::Sheet outages_sheet(const OutageStudyRows& study) {
  workbook::Sheet sheet{"outages",
                        {{"Отключённый участок", {Shown::Integer}},
                         {"Наименьшее давление, кПа", {Shown::Fixed, d::kPressure}},
                         {"Узел наименьшего давления", {Shown::Integer}},
                         {"Узлов ниже наименьшего допустимого давления", {Shown::Integer}},
                         {"Узлов отключено от источников", {Shown::Integer}},
                         {"Отключённая нагрузка, м³/ч", {Shown::Fixed, d::kFlow}}},
                        {}};
  sheet.rows.reserve(study.rows.size());
  for (const OutageRow& r : study.rows) {
    // The same condition as in outages_csv, so that both tables leave the same two figures empty.
    const bool lowest = r.solved && !std::isnan(r.lowest_pressure_kpa);
    sheet.rows.push_back({whole_cell(r.section), lowest ? Cell{r.lowest_pressure_kpa} : Cell{},
                          lowest ? whole_cell(r.lowest_node) : Cell{}, whole_cell(r.nodes_below_min),
                          whole_cell(r.nodes_cut_off), number_cell(r.load_cut_off_m3_h)});
  }
  return sheet;
}

namespace {

// An empty name and "base" both mean the base results; any other name is looked up among the
// scenarios. The Refusal's text differs to tell the user which calculation to run first.
StoredResults stored_named(const Database& db, const std::string& name) {
  std::optional<StoredResults> r =
      name.empty() || name == "base" ? load_results(db) : load_scenario_results(db, name);
  if (!r)
    throw Refusal(name.empty() || name == "base"
                      ? std::string("В базе данных нет результатов расчёта: сначала рассчитайте сеть (netdesk calc)")
                      : "В базе данных нет результатов сценария «" + name +
                            "»: рассчитайте его командой netdesk calc с --scenario");
  return *r;
}

// Fills only what a comparison uses, node pressures and section flows; it is not a full solver
// outcome.
gascalc::Outcome outcome_of(const StoredResults& r) {
  gascalc::Outcome out;
  out.ok = true;
  // A stored NaN means the node has no pressure, and the third member passes that on as false.
  for (const NodeResult& n : r.nodes) out.nodes.push_back({n.node, n.pressure_kpa, !std::isnan(n.pressure_kpa)});
  for (const SectionResult& s : r.sections) out.sections.push_back({s.number, s.flow_m3_h});
  return out;
}

}  // namespace

ComparisonRows compare_stored(const Database& db, const std::string& a, const std::string& b) {
  // The order of the arguments sets the sign: a comes first, and the difference is b − a. Either
  // load may throw a Refusal, so nothing is compared unless both are there.
  const gascalc::Comparison c = gascalc::compare(outcome_of(stored_named(db, a)), outcome_of(stored_named(db, b)));
  ComparisonRows out;
  for (const gascalc::Difference& x : c.nodes) out.nodes.push_back({x.id, x.a, x.b, x.difference});
  for (const gascalc::Difference& x : c.sections) out.sections.push_back({x.id, x.a, x.b, x.difference});
  out.largest_pressure_difference_kpa = c.largest_pressure_difference_kpa;
  out.largest_pressure_node = c.largest_pressure_node;
  out.largest_flow_difference_m3_h = c.largest_flow_difference_m3_h;
  out.largest_flow_section = c.largest_flow_section;
  return out;
}

// One table holds two quantities, so the kind decides the unit and the decimals of a row: pressure
// for nodes, flow for sections.
std::string comparison_csv(const ComparisonRows& rows) {
  std::string out = csv::line({"kind", "id", "a", "b", "difference"});
  for (const auto& r : rows.nodes)
    out += csv::line({"node", std::to_string(r.id), number_or_empty(r.a, d::kPressure),
                      number_or_empty(r.b, d::kPressure), number_or_empty(r.difference, d::kPressure)});
  for (const auto& r : rows.sections)
    out += csv::line({"section", std::to_string(r.id), number_or_empty(r.a, d::kFlow), number_or_empty(r.b, d::kFlow),
                      number_or_empty(r.difference, d::kFlow)});
  return out;
}

namespace {

// Shared by both sheets, which differ only in their words, unit and decimals. The five cells of a
// row follow the five columns below, and the kind repeats in each row as it does in the CSV.
workbook::Sheet differences_sheet(const char* name, const char* kind, const char* number, const char* quantity,
                                  const char* unit_name, int decimals, const std::string& a, const std::string& b,
                                  const std::vector<ComparisonRows::Row>& rows) {
  // An empty name is shown as "base", so no heading has empty quotes.
  auto scenario = [](const std::string& s) { return s.empty() ? std::string("base") : s; };
  const std::string unit = std::string(", ") + unit_name;
  const Shown fixed{Shown::Fixed, decimals};
  workbook::Sheet sheet{name,
                        {{"Вид записи", {Shown::Text}},
                         {number, {Shown::Integer}},
                         {std::string(quantity) + " в «" + scenario(a) + "»" + unit, fixed},
                         {std::string(quantity) + " в «" + scenario(b) + "»" + unit, fixed},
                         {"Разность «" + scenario(b) + "» − «" + scenario(a) + "»" + unit, fixed}},
                        {}};
  sheet.rows.reserve(rows.size());
  for (const ComparisonRows::Row& r : rows)
    sheet.rows.push_back({std::string(kind), whole_cell(r.id), number_cell(r.a), number_cell(r.b), number_cell(r.difference)});
  return sheet;
}

}  // namespace

// a and b must be the names, in the same order, that compare_stored was given: the rows do not
// hold them, and swapped names would put headings over the wrong columns.
std::vector<workbook::Sheet> comparison_sheets(const ComparisonRows& rows, const std::string& a, const std::string& b) {
  return {differences_sheet("node_differences", "node", "Номер узла", "Давление", "кПа", d::kPressure, a, b, rows.nodes),
          differences_sheet("section_differences", "section", "Номер участка", "Расход", "м³/ч", d::kFlow, a, b,
                            rows.sections)};
}

}  // namespace netdesk::calc
