// `netdesk check`: SQLite's own integrity check, then the checks of the data
// that a calculation and the work files rely on. Each problem names its
// table and record, so that the user can open it on its screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk {

struct Problem {
  std::string table;        // "sections"; "database" for the file as a whole
  std::optional<std::int64_t> number;  // the record; none when the problem is the table's
  std::string message;      // Russian
};

std::vector<Problem> check_database(const Database& db);

// "sections 12: ..." / "sources: ..." — one line of `netdesk check`.
std::string problem_line(const Problem& problem);

}  // namespace netdesk
