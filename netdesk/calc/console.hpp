// The calculation's messages made text, for the console, the chain and the
// screens alike: a message as "table number: text", and the warnings grouped
// one line per kind (the kind, how many records, the first ten of them and
// "и ещё N"; core/grouped.hpp), where the stored results keep one warning per
// record.
#pragma once

#include <string>
#include <vector>

#include "netdesk/core/grouped.hpp"
#include "netdesk/core/results.hpp"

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

// A group of a known kind: "title — узлов N: 5 (1.000 кПа), ... и ещё M",
// the records and words shown in `style`.
std::string group_text(const WarningGroup& group, const GroupedStyle& style = kPlainGrouped);
// One message: "table number: text", or the text alone for the network as a whole.
std::string message_line(const CalcMessage& message);

// The lines, without "netdesk: " and without line ends, kinds in the order
// of their first warning. Pressure warnings list the lowest pressure first.
// A warning of no known kind keeps a line of its own: "table number: text".
std::vector<std::string> warning_lines(const std::vector<CalcMessage>& warnings);

}  // namespace netdesk::calc
