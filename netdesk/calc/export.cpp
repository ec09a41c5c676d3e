#include "netdesk/calc/export.hpp"

#include "netdesk/calc/numbers.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk::calc {
namespace {

namespace d = decimals;

std::string n(double v, int decimals) { return result_number(v, decimals); }
std::string n(std::int64_t v) { return std::to_string(v); }

}  // namespace

ResultsExport export_results(const Database& db, const std::filesystem::path& dir, bool excel) {
  const std::optional<StoredResults> r = load_results(db);
  if (!r) throw Refusal("В базе данных нет результатов расчёта: сначала рассчитайте сеть");
  ResultsExport out;
  out.current = r->summary.input_version == db.input_version();
  std::string nodes = csv::line({"node", "pressure_kpa"});
  for (const NodeResult& x : r->nodes) nodes += csv::line({n(x.node), n(x.pressure_kpa, d::kPressure)});
  std::string sections = csv::line({"number", "flow_m3_h", "velocity_m_s", "dp_kpa", "reynolds", "lambda"});
  for (const SectionResult& x : r->sections)
    sections += csv::line({n(x.number), n(x.flow_m3_h, d::kFlow), n(x.velocity_m_s, d::kVelocity),
                             n(x.dp_kpa, d::kDrop), n(x.reynolds, d::kReynolds), n(x.lambda, d::kLambda)});
  std::string sources = csv::line({"node", "flow_m3_h"});
  for (const SourceResult& x : r->sources) sources += csv::line({n(x.node), n(x.flow_m3_h, d::kFlow)});
  const CalcSummary& s = r->summary;
  std::string summary = csv::line({"computed_at", "input_version", "current", "converged", "iterations",
                                   "max_imbalance_m3_h", "lowest_pressure_kpa", "lowest_node",
                                   "total_load_m3_h", "warnings"});
  summary += csv::line({s.computed_at, n(s.input_version), out.current ? "yes" : "no", s.converged ? "yes" : "no",
                        n(std::int64_t{s.iterations}), n(s.max_imbalance_m3_h, d::kImbalance),
                        n(s.lowest_pressure_kpa, d::kPressure), n(s.lowest_node), n(s.total_load_m3_h, d::kFlow), n(static_cast<std::int64_t>(r->warnings.size()))});
  files::make_folder(dir);
  for (auto& [name, text] : {std::pair<std::string, std::string*>{"node_results.csv", &nodes},
                             {"section_results.csv", &sections},
                             {"source_results.csv", &sources},
                             {"summary.csv", &summary}}) {
    files::replace(dir / name, excel ? csv::for_excel(*text) : *text);
    out.files.push_back(name);
  }
  return out;
}

}  // namespace netdesk::calc
