// The calculation's messages on the screens (the calculation screen, the
// run of the whole complex): each record named as a link to it, the
// warnings grouped as on the console, with the texts of calc/console.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "netdesk/core/results.hpp"

namespace netdesk::web {

// One item per message: "«Table», запись N" as a link, then its text.
std::string message_list(const std::vector<CalcMessage>& messages, std::string_view kind, std::string_view id);
// One item per kind of warning, its records as links; a warning of no known
// kind as an item of its own.
std::string warning_list(const std::vector<CalcMessage>& warnings);
// The box that says the stored results are of an older input (#stale): the
// calculation screen and the results screens say it alike.
std::string stale_results_box();

// What a run on a screen came to (a calculation, a scenario, the outage
// study): the box that says it was written or that nothing was, `shown`
// (what it found) after it when it was written, then its errors and
// warnings as lists.
struct RunOutcome {
  bool ok = false;
  std::string_view written, refused;  // the boxes' texts
  const std::vector<CalcMessage>& errors;
  const std::vector<CalcMessage>& warnings;
};
std::string outcome_html(const RunOutcome& run, std::string_view shown = {});
// An empty list, for a run without warnings.
const std::vector<CalcMessage>& no_messages();

}  // namespace netdesk::web
