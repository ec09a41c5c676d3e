// The records a field that names another table's record is chosen from, and
// how each is shown: pipe types as «Ø108×4,0 сталь», districts and nodes by
// number and name. The map's forms and the record screens both offer them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/tables.hpp"

namespace netdesk::web {

struct RecordChoice {
  std::int64_t number;
  std::string title;
};

// «Ø108×4,0 сталь»: outer diameter × wall in mm, a decimal comma, the name.
std::string pipe_title(const Fields& pipe);
// Beyond this many records a table is not offered as a list (a section's
// nodes in a town): the field stays a number, the records a search away.
inline constexpr std::int64_t kMaxChoices = 500;
// The records `column` may name, or empty when it names none or there are too many.
std::vector<RecordChoice> choices_for(const Database& db, const Column& column);

}  // namespace netdesk::web
