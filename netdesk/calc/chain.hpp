// `netdesk run`: the whole complex on one database in one working directory.
// The folder, the calculation, then the work files and razbor.txt with the
// results (written once), ressplit, schemgeo and schemview as child processes
// (process.hpp), then ressplit's work files checked against the calculation
// (splitcheck.hpp). A failing step stops the chain.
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

}  // namespace netdesk::calc
