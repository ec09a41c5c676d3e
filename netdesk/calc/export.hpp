// `netdesk export --results`: the stored results as CSV files (UTF-8, CR LF,
// a header line, every number with its quantity's decimals, calc/numbers.hpp):
//   node_results.csv     node, pressure_kpa
//   section_results.csv  number, flow_m3_h, velocity_m_s, dp_kpa, reynolds, lambda
//   source_results.csv   node, flow_m3_h
//   summary.csv          computed_at, input_version, current, converged, iterations,
//                        max_imbalance_m3_h, lowest_pressure_kpa, lowest_node,
//                        total_load_m3_h, warnings
// A named scenario's results go into the same files; a node its outage cut
// off has an empty pressure.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/result_pages.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/workbook.hpp"

namespace netdesk::calc {

struct ResultsExport {
  std::vector<std::string> files;
  bool current = false;  // the results belong to the current input
};

// Refusal when the database holds no results (of that scenario: empty names
// the base results); the folder is created. `excel`: the files as Russian
// Excel opens them (csv::for_excel()).
ResultsExport export_results(const Database& db, const std::filesystem::path& dir, const std::string& scenario = "",
                             bool excel = false);

// `netdesk export --xlsx`: the seven input tables' sheets (input_sheets())
// and, where the stored results belong to the current input, two more:
//   node_results     node, pressure_kpa, then name, x, y, load, below the minimum
//   section_results  the columns of section_results.csv, then node1, node2,
//                    length, pipe type, outer diameter × wall, P1, P2
// headed in Russian with units, numbers with the decimals of the CSV files.
struct WorkbookExport {
  std::vector<std::string> sheets;
  bool results = false;   // the results' sheets are in it
  bool stale = false;     // results are stored, but of an older input: left out
};
WorkbookExport export_workbook(const Database& db, const std::filesystem::path& file);

// The results' sheets alone, for a workbook of its own (a screen's selection
// is one of them with fewer rows).
std::vector<workbook::Sheet> result_sheets(const Database& db, const StoredResults& results);

// The decimals a result column's numbers are shown with, as the results'
// CSV files give them; -1: as stored, in the shortest exact form.
int result_decimals(ResultColumn::Quantity quantity);

// What a results screen shows, every row of its selection in its order, as
// one sheet (node_results or section_results) headed as the screen's
// columns, the fixed decimals as number formats and the flag as "да".
workbook::Sheet result_page_sheet(ResultKind kind, const ResultPage& page);

}  // namespace netdesk::calc
