// The calculations beyond the base state: a named scenario (loads
// multiplied, source pressures changed, sections and sources out of
// service) and the outage of each section in turn, their input read from the
// database and their results stored beside the base results, never over them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gascalc/network.hpp"
#include "netdesk/calc/calculation.hpp"
#include "netdesk/core/scenarios.hpp"
#include "netdesk/core/workbook.hpp"

namespace netdesk::calc {

// "section:12,source:5" (also "участок:12", "источник:5"); an error per item
// it cannot read.
gascalc::Outage parse_outage(const std::string& text, std::vector<CalcMessage>& errors);
// "all" (empty result: every section) or "12,14,20".
std::vector<std::int64_t> parse_sections(const std::string& text, std::vector<CalcMessage>& errors);

// Calculates the scenario on the current input and stores its results under
// its name; on any error nothing is stored.
CalcOutcome calculate_scenario(Database& db, const ScenarioDefinition& scenario);

struct OutagesOutcome {
  bool ok = false;
  std::vector<CalcMessage> errors;
  OutageStudyRows study;       // worst first, as stored
  std::size_t failed = 0;      // cases that did not converge
};

struct OutagesRun {
  std::vector<std::int64_t> sections;  // empty: every section
  int jobs = 0;                        // 0: one per core
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// The outage of each chosen section in turn, ranked worst first and stored.
OutagesOutcome study_outages(Database& db, const OutagesRun& run);

// The CSV of the study: section, lowest_pressure_kpa, lowest_node,
// nodes_below_min, nodes_cut_off, load_cut_off_m3_h.
std::string outages_csv(const OutageStudyRows& study);
// The same table as the sheet "outages" of a workbook (outages --xlsx, a
// screen's download): the CSV's columns in its order, headed in Russian
// with units, pressures and loads with the CSV's decimals; a case that did
// not converge has its figures empty, as in the CSV.
workbook::Sheet outages_sheet(const OutageStudyRows& study);

struct ComparisonRows {
  struct Row {
    std::int64_t id = 0;
    double a = 0, b = 0, difference = 0;  // NaN where there is none
  };
  std::vector<Row> nodes;      // pressure, kPa
  std::vector<Row> sections;   // flow, m³/h
  double largest_pressure_difference_kpa = 0;
  std::int64_t largest_pressure_node = 0;
  double largest_flow_difference_m3_h = 0;
  std::int64_t largest_flow_section = 0;
};

// Scenario b against a, record by record; "base" (or "") names the base
// results. Refusal when either has no stored results.
ComparisonRows compare_stored(const Database& db, const std::string& a, const std::string& b);
// kind,id,a,b,difference: "node" rows in kPa, then "section" rows in m³/h.
std::string comparison_csv(const ComparisonRows& rows);
// The same rows as two sheets, "node_differences" (kPa) and
// "section_differences" (m³/h), so that each column holds one unit; each
// has the CSV's columns kind, id, a, b, difference in that order, headed in
// Russian with the scenarios' names (compare --xlsx).
std::vector<workbook::Sheet> comparison_sheets(const ComparisonRows& rows, const std::string& a, const std::string& b);

}  // namespace netdesk::calc
