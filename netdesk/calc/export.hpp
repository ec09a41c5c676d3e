// `netdesk export --results`: the stored results as CSV files (UTF-8, CR LF,
// a header line, every number with its quantity's decimals, calc/numbers.hpp):
//   node_results.csv     node, pressure_kpa
//   section_results.csv  number, flow_m3_h, velocity_m_s, dp_kpa, reynolds, lambda
//   source_results.csv   node, flow_m3_h
//   summary.csv          computed_at, input_version, current, converged, iterations,
//                        max_imbalance_m3_h, lowest_pressure_kpa, lowest_node,
//                        total_load_m3_h, warnings
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk::calc {

struct ResultsExport {
  std::vector<std::string> files;
  bool current = false;  // the results belong to the current input
};

// Refusal when the database holds no results; the folder is created.
// `excel`: the files as Russian Excel opens them (csv::for_excel()).
ResultsExport export_results(const Database& db, const std::filesystem::path& dir, bool excel = false);

}  // namespace netdesk::calc
