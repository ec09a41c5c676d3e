// The calculation's warnings as the console shows them: one line per kind
// (the kind, how many records, the first ten of them and "и ещё N"), where
// the stored results and the screens keep one warning per record.
#pragma once

#include <string>
#include <vector>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/core/grouped.hpp"

namespace netdesk::calc {

using netdesk::kListedRecords;

// The warnings of one kind, as the console and the calculation screen show
// them: the kind's title, how many records, every record with its figure
// (pressures lowest first). A warning of no known kind is a group of its own
// with an empty title.
struct WarningGroup {
  std::string title;
  std::string records_word;                 // "узлов", "записей"
  std::vector<const CalcMessage*> records;  // into the warnings given
  std::vector<std::string> figures;         // per record: "12.000 м³/ч"
};

// The groups, kinds in the order of their first warning. The pointers are
// into `warnings`, which must outlive the groups.
std::vector<WarningGroup> warning_groups(const std::vector<CalcMessage>& warnings);

// The lines, without "netdesk: " and without line ends, kinds in the order
// of their first warning. Pressure warnings list the lowest pressure first.
// A warning of no known kind keeps a line of its own: "table number: text".
std::vector<std::string> warning_lines(const std::vector<CalcMessage>& warnings);

}  // namespace netdesk::calc
