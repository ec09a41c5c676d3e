#include "netdesk/calc/calculation.hpp"

#include <chrono>
#include <ctime>

#include "gascalc/calculate.hpp"
#include "netdesk/calc/input.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk {
namespace calc {

std::string utc_now() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm tm = system::utc_time(t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace calc

namespace {

std::string kind_of(gascalc::Problem problem) {
  switch (problem) {
    case gascalc::Problem::below_min_pressure: return "below_min_pressure";
    case gascalc::Problem::source_outside_category: return "source_outside_category";
    case gascalc::Problem::source_closed: return "source_closed";
    case gascalc::Problem::above_velocity_limit: return "above_velocity_limit";
    case gascalc::Problem::cut_off: return "cut_off";
    default: return "";
  }
}

const char* direct_kind(gascalc::Direct direct) {
  switch (direct) {
    case gascalc::Direct::no_loops: return "no_loops";
    case gascalc::Direct::between_sources: return "between_sources";
    case gascalc::Direct::iterated: break;
  }
  return "";
}

StoredResults results_of(const gascalc::Outcome& out, const CalcSummary& summary,
                         const std::vector<CalcMessage>& warnings) {
  StoredResults r;
  r.summary = summary;
  r.warnings = warnings;
  for (const gascalc::NodeResult& n : out.nodes) r.nodes.push_back({n.id, n.pressure_kpa});
  for (const gascalc::SectionResult& s : out.sections)
    r.sections.push_back({s.id, s.flow_m3_h, s.velocity_m_s, s.dp_kpa, s.reynolds, s.lambda,
                          s.at_regime_boundary});
  for (const gascalc::SourceResult& s : out.sources) r.sources.push_back({s.node, s.flow_m3_h});
  return r;
}

}  // namespace

CalcMessage calc::message_of(const gascalc::Message& m) {
  return {calc::table_of(m.subject), m.id, m.text, kind_of(m.problem), m.value};
}

namespace {

CalcOutcome outcome_of(const gascalc::Outcome& out, std::int64_t input_version) {
  CalcOutcome outcome;
  CalcSummary& s = outcome.summary;
  s.converged = out.summary.converged;
  s.iterations = out.summary.iterations;
  s.max_imbalance_m3_h = out.summary.max_imbalance_m3_h;
  s.lowest_pressure_kpa = out.summary.lowest_pressure_kpa;
  s.lowest_node = out.summary.lowest_node;
  s.total_load_m3_h = out.summary.total_load_m3_h;
  s.input_version = input_version;
  s.computed_at = calc::utc_now();
  s.direct = direct_kind(out.summary.direct);
  s.nodes_cut_off = out.summary.nodes_cut_off;
  s.load_cut_off_m3_h = out.summary.load_cut_off_m3_h;
  s.nodes_below_min = out.summary.nodes_below_min;
  for (const gascalc::Message& m : out.warnings) outcome.warnings.push_back(calc::message_of(m));
  for (const gascalc::Message& m : out.errors) outcome.errors.push_back(calc::message_of(m));
  return outcome;
}

}  // namespace

std::optional<StoredResults> calc::outage_preview(const Database& db, const gascalc::Outage& outage) {
  const calc::Input in = calc::read_input(db);
  if (!in.errors.empty()) return std::nullopt;
  const gascalc::Outcome out = gascalc::calculate(in.network, outage);
  if (!out.ok) return std::nullopt;
  const CalcOutcome outcome = outcome_of(out, in.version);
  return results_of(out, outcome.summary, outcome.warnings);
}

CalcOutcome calc::keep_outcome(Database& db, const gascalc::Outcome& out, std::int64_t input_version,
                               const std::string& scenario) {
  CalcOutcome outcome = outcome_of(out, input_version);
  const CalcSummary& s = outcome.summary;
  if (!out.ok) return outcome;
  const StoredResults stored = results_of(out, s, outcome.warnings);
  if (scenario.empty()) store_results(db, stored);
  else store_scenario_results(db, scenario, stored);
  outcome.ok = true;
  return outcome;
}

CalcOutcome calculate(Database& db) {
  calc::Input in = calc::read_input(db);
  if (!in.errors.empty()) {
    CalcOutcome refused;
    refused.errors = in.errors;
    return refused;
  }
  return calc::keep_outcome(db, gascalc::calculate(in.network), in.version, "");
}

}  // namespace netdesk
