// The work files of the utilities made from the database: TALVO.WK1 (header
// line and node lines), TALVO.WK2 (section lines) and trub.wrk (the pipe
// list), every line written by the formats library (workfiles/), CP866 with
// CR LF.
//
// The header line's contract. netdesk writes
//   bytes 0-4   the node count, "%5d"        (what schemgeo reads)
//   bytes 5-57  blanks                       (schemgeo writes its six reals there)
//   byte 58     a blank, then hdr2 = 2, a blank, hdr3 = 1, a blank and the network's name
// ressplit reads "%d%d%d" from the line's start: over the blanks it finds the
// node count, then 2 and 1. Once schemgeo has written its reals it would find
// the whole part of minx and the node count instead, so before ressplit runs
// on a directory that schemgeo has been through, prepare_header() (`netdesk
// header DIR`) writes the line again in netdesk's form, bytes 5-57 blank.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/core/results.hpp"
#include "netdesk/core/database.hpp"

namespace netdesk {

// hdr2: 2 or more puts field 7 of every section block (the pipe type) first
// in each uch.wrk line. hdr3: the calculation variant; a database holds one.
inline constexpr std::int16_t kHeaderLayout = 2;
inline constexpr std::int16_t kHeaderVariant = 1;
// A section line holds its number in 16 bits.
inline constexpr std::int64_t kLargestSectionNumber = INT16_MAX;
// A node line holds the node's number in four columns and its coordinates in
// two five-column fields of 16-bit values; the database holds far more.
inline constexpr std::int64_t kLowestWorkfileNode = -999, kHighestWorkfileNode = 9999;
inline constexpr std::int64_t kLowestWorkfileCoordinate = -9999, kHighestWorkfileCoordinate = INT16_MAX;

// The first record of a network that the old programs' files cannot hold
// (nodes first, in number order, then sections), with what to do, or empty
// when the whole network fits: "nodes 12000: номер узла 12000 ...".
std::string first_misfit(const Database& db);

// Why a pipe's name cannot stand in its row of the pipe list trub.wrk ("name:
// ..."), or empty when it can; the blanks at its ends are no part of the row.
std::string pipe_name_problem(const std::string& name);

struct WorkfilesSummary {
  std::int64_t nodes = 0, sections = 0, pipes = 0;
  bool with_results = false;       // flows and pressures came from stored results
  std::vector<std::string> notes;  // what the user should know (a name shortened, results out of date)
};

// Writes the three files into `dir`, each replaced whole (a file that exists
// under another case of its name, "talvo.wk1", is the one replaced). Flows
// and pressures are taken from `results` when they belong to the database's
// current input, and are 0 otherwise. Refused, with nothing written, when a
// record cannot stand in the files (first_misfit(), a pipe's name, ...).
WorkfilesSummary write_workfiles(const Database& db, const std::filesystem::path& dir,
                                 const StoredResults* results = nullptr);

// Rewrites TALVO.WK1's header line in netdesk's form with bytes 5-57 blank
// and the contract's integers, the rest of the file unchanged.
void prepare_header(const std::filesystem::path& dir);

}  // namespace netdesk
