// The calculation as the screens see it: present when the program is built
// with it, and results that may be absent (never calculated, or calculated
// before the input last changed).
#pragma once

#include <optional>

#include "netdesk/calc/calculation.hpp"

namespace netdesk::web {

// False in a build without the calculation module.
bool calculation_available();
std::optional<CalcOutcome> run_calculation(Database& db);
std::optional<StoredResults> stored_results(const Database& db);

}  // namespace netdesk::web
