/*
 * Chooses at build time, by NETDESK_WEB_HAVE_CALC, between passing calls straight on to calculate
 * and load_results and answering false or nullopt, so callers compile the same either way.
 */
#include "netdesk/web/results.hpp"

namespace netdesk::web {

#ifdef NETDESK_WEB_HAVE_CALC
bool calculation_available() { return true; }
std::optional<CalcOutcome> run_calculation(Database& db) { return calculate(db); }
std::optional<StoredResults> stored_results(const Database& db) { return load_results(db); }
#else
bool calculation_available() { return false; }
std::optional<CalcOutcome> run_calculation(Database&) { return std::nullopt; }
std::optional<StoredResults> stored_results(const Database&) { return std::nullopt; }
#endif

}  // namespace netdesk::web
