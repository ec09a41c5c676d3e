// The calculation's warnings as the console shows them: one line per kind
// (the kind, how many records, the first ten of them and "и ещё N"), where
// the stored results and the screens keep one warning per record.
#pragma once

#include <string>
#include <vector>

#include "netdesk/calc/calculation.hpp"

namespace netdesk::calc {

// Records a grouped line names before "и ещё N".
inline constexpr std::size_t kListedRecords = 10;

// The lines, without "netdesk: " and without line ends, kinds in the order
// of their first warning. Pressure warnings list the lowest pressure first.
// A warning of no known kind keeps a line of its own: "table number: text".
std::vector<std::string> warning_lines(const std::vector<CalcMessage>& warnings);

}  // namespace netdesk::calc
