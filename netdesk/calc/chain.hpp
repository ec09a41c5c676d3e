// `netdesk run`: the whole complex on one database in one working directory.
// Work files from the data, the calculation, razbor.txt and TALVO.WK2 with
// the results, then ressplit, schemgeo and schemview as child processes
// (found beside netdesk), then ressplit's work files read back and checked
// against the calculation. A failing step stops the chain.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "netdesk/calc/calculation.hpp"

namespace netdesk::calc {

struct Step {
  std::string name;      // "ressplit", "расчёт", ...
  bool ok = false;
  int exit_code = 0;     // of a child process; 0 for netdesk's own steps
  std::string message;   // Russian: what happened and, on failure, what to do
};

struct ChainOutcome {
  bool ok = false;
  bool refused = false;            // the calculation refused the data
  std::vector<Step> steps;         // in order; the last one failed when !ok
  CalcOutcome calculation;         // its summary, warnings and errors
};

// `bin`: the folder holding ressplit, schemgeo and schemview. `on_step` is
// called as each step ends.
ChainOutcome run_chain(Database& db, const std::filesystem::path& dir, const std::filesystem::path& bin,
                       const std::function<void(const Step&)>& on_step);

// What one run of a program gave: its exit code (−1: it could not be
// started or did not end normally) and its output, both streams, as UTF-8.
struct ChildRun {
  int exit_code = -1;
  std::string output;
};
ChildRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir);
// The file of the complex's program `name` in `folder` (name.exe on Windows),
// and whether it is there to be started.
std::filesystem::path program_file(const std::filesystem::path& folder, const std::string& name);
bool can_start(const std::filesystem::path& program);

// Compares ressplit's work files in `dir` with the results; empty when they
// agree, else what differs (Russian).
std::vector<std::string> check_split_files(const Database& db, const StoredResults& results,
                                           const std::filesystem::path& dir);

}  // namespace netdesk::calc
