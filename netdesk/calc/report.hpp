// razbor.txt, the calculation's report, from the input and the stored
// results: the blocks ressplit splits ('OBS', 'ISTK', 'UCHAST', 'USEL'),
// every line written by the formats library's report_line(), CP866 with CR LF.
//
// The fields (ressplit copies these; the fields in front of them are 0, and
// every block but 'OBS' ends with a 0 field):
//   'OBS'    11 network name, 12 pressure category ("низкое", "среднее",
//            "высокое"), 13 gas density kg/m³, 14 local-loss surcharge %,
//            15 kinematic viscosity m²/s, 16 highest source pressure kPa,
//            17 lowest allowed pressure kPa ("нет" when not set), 18 nodes,
//            19 sections, 20 total section length m, 21 total load m³/h,
//            22 lowest computed pressure kPa
//   'ISTK'   8 node, 9 its pressure kPa, 10 the flow it gives m³/h
//   'UCHAST' 1 section, 2 first node, 3 second node, 4 length m, 5 outer
//            diameter mm, 6 flow m³/h (positive from the first node), 7 pipe type
//   'USEL'   8 node, 9 its consumers' load m³/h (0 at a junction)
// Pressures gauge; every number plain decimal with its quantity's decimals
// (workfiles::report_decimals), never an exponent. The name takes at most
// what the 'OBS' line leaves of its 138 characters.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/core/workfiles.hpp"

namespace netdesk::calc {

struct ReportSummary {
  long sections = 0, sources = 0, consumers = 0, nodes = 0;
  std::vector<std::string> notes;  // e.g. the name shortened to fit a field
};

// razbor.txt's texts of flows and loads, and of pressures: one rounding
// rule for the writer and for every check of what ressplit copied from it.
std::string flow_field(double m3_h);
std::string pressure_field(double kpa);
// A node's load field names a consumer when it is not all zeros.
bool is_consumer_load(const std::string& field);

// The report's text; Refusal when the results are not the current input's.
std::string report_text(const Database& db, const StoredResults& results, ReportSummary& summary);
// Writes razbor.txt into `dir`, replacing it whole.
ReportSummary write_report(const Database& db, const StoredResults& results,
                           const std::filesystem::path& dir);

// TALVO.WK1, TALVO.WK2 and trub.wrk with the stored results (`netdesk
// workfiles`): the section lines carry the flows and end pressures when the
// database holds results of its current input, zeros otherwise (and a note
// says why). The lines themselves are netdesk::write_workfiles's.
WorkfilesSummary write_workfiles_with_results(const Database& db, const std::filesystem::path& dir);

}  // namespace netdesk::calc
