/*
 * Turns a network kept in a database into stored flow and pressure results. Control runs one way:
 * the input is read, the solver's outcome is copied into the database side's own types, and the
 * results are written last. Errors can end the run after reading or after solving, both before the
 * write.
 */
#include "netdesk/calc/calculation.hpp"

#include <chrono>
#include <ctime>

#include "gascalc/calculate.hpp"
#include "netdesk/calc/input.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk {
namespace {

std::string utc_now() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm tm = system::utc_time(t);
  // The text takes 20 characters and a terminator, as in 2024-05-01T12:00:00Z, so 32 bytes leave
  // room.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string kind_of(gascalc::Problem problem) {
  switch (problem) {
    case gascalc::Problem::below_min_pressure: return "below_min_pressure";
    case gascalc::Problem::source_outside_category: return "source_outside_category";
    case gascalc::Problem::source_closed: return "source_closed";
    case gascalc::Problem::above_velocity_limit: return "above_velocity_limit";
    // Any other problem value gives an empty kind; the message keeps its text.
    default: return "";
  }
}

CalcMessage message(const gascalc::Message& m) {
  return {calc::table_of(m.subject), m.id, m.text, kind_of(m.problem), m.value};
}

StoredResults results_of(const gascalc::Outcome& out, const CalcSummary& summary,
                         const std::vector<CalcMessage>& warnings) {
  StoredResults r;
  r.summary = summary;
  r.warnings = warnings;
  for (const gascalc::NodeResult& n : out.nodes) r.nodes.push_back({n.id, n.pressure_kpa});
  // Values are matched by position, so reordering fields of like type would still compile but swap
  // figures.
  for (const gascalc::SectionResult& s : out.sections)
    r.sections.push_back({s.id, s.flow_m3_h, s.velocity_m_s, s.dp_kpa, s.reynolds, s.lambda,
                          s.at_regime_boundary});
  for (const gascalc::SourceResult& s : out.sources) r.sources.push_back({s.node, s.flow_m3_h});
  return r;
}

}  // namespace

CalcOutcome calculate(Database& db) {
  CalcOutcome outcome;
  calc::Input in = calc::read_input(db);
  outcome.errors = in.errors;
  if (!outcome.errors.empty()) return outcome;
  const gascalc::Outcome out = gascalc::calculate(in.network);
  CalcSummary& s = outcome.summary;
  s.converged = out.summary.converged;
  s.iterations = out.summary.iterations;
  s.max_imbalance_m3_h = out.summary.max_imbalance_m3_h;
  s.lowest_pressure_kpa = out.summary.lowest_pressure_kpa;
  s.lowest_node = out.summary.lowest_node;
  s.total_load_m3_h = out.summary.total_load_m3_h;
  // This version came with the input just solved, which ties the results to that data.
  s.input_version = in.version;
  s.computed_at = utc_now();
  // Messages are copied before the ok test, so a failed solve still returns its warnings, errors
  // and summary.
  for (const gascalc::Message& m : out.warnings) outcome.warnings.push_back(message(m));
  for (const gascalc::Message& m : out.errors) outcome.errors.push_back(message(m));
  if (!out.ok) return outcome;
  store_results(db, results_of(out, s, outcome.warnings));
  outcome.ok = true;
  return outcome;
}

}  // namespace netdesk
