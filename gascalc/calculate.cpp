#include "gascalc/calculate.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gascalc/model.hpp"
#include "gascalc/newton.hpp"
#include "gascalc/text.hpp"

namespace gascalc {
namespace {

constexpr double atmosphere_kpa = 101.325;

long long ll(std::int64_t v) { return static_cast<long long>(v); }

void fail(Outcome& out, Problem p, Subject s, std::int64_t id, double value, std::string t) {
  out.ok = false;
  out.errors.push_back({p, s, id, value, std::move(t)});
}

// The lowest head among the supplied nodes (cut-off ones have none).
int lowest_of(const Solution& s) {
  int worst = -1;
  for (std::size_t i = 0; i < s.head.size(); ++i)
    if (!std::isnan(s.head[i]) && (worst < 0 || s.head[i] < s.head[static_cast<std::size_t>(worst)]))
      worst = static_cast<int>(i);
  return worst;
}

bool above_zero(const Model& m, const Solution& s) {
  const int worst = lowest_of(s);
  return worst < 0 || s.head[static_cast<std::size_t>(worst)] > lowest_head(m.category);
}

// Heads at or above the atmosphere's: gas reaches every node. Compared as
// heads, so that a node without flow beside a source at 0 kPa stays at 0.
bool above_atmosphere(const Model& m, const Solution& s) {
  const int worst = lowest_of(s);
  return worst < 0 || s.head[static_cast<std::size_t>(worst)] >= head_of_pressure(m.category, 0);
}

// The share of the loads the network can carry without any node below the
// atmosphere, to 0.1 %: every load scaled alike, halving the interval ten
// times (only on this refusal's path).
double deliverable_share(const Model& m, const Options& options) {
  double lo = 0, hi = 1;
  for (int k = 0; k < 10; ++k) {
    const double mid = 0.5 * (lo + hi);
    Model scaled = m;
    for (double& l : scaled.load) l *= mid;
    scaled.total_load *= mid;
    const Solution s = solve(scaled, options);
    (s.converged && above_zero(scaled, s) && above_atmosphere(scaled, s) ? lo : hi) = mid;
  }
  return lo;
}

std::string shortfall_kpa(double kpa) { return kpa < 0.0005 ? "менее 0.001" : text("%.3f", kpa); }

// Every node below the atmosphere, lowest first, with by how much it falls
// short: the first ten named, then "и ещё N".
std::string below_atmosphere(const Network& net, const Model& m, const Solution& s, double& lowest_short) {
  const double floor = head_of_pressure(m.category, 0);
  std::vector<std::pair<double, std::int64_t>> low;  // gauge pressure, node
  for (int i = 0; i < m.nodes; ++i)
    if (s.head[i] < floor) low.push_back({pressure_of_head(m.category, s.head[i]), net.nodes[i].id});
  std::stable_sort(low.begin(), low.end(), [](auto& a, auto& b) { return a.first < b.first; });
  lowest_short = -low.front().first;
  std::string listed;
  const std::size_t shown = std::min<std::size_t>(low.size(), 10);
  for (std::size_t k = 0; k < shown; ++k)
    listed += text("%s%lld (на %s кПа)", k ? ", " : "", ll(low[k].second),
                   shortfall_kpa(-low[k].first).c_str());
  if (low.size() > shown) listed += text(" и ещё %zu", low.size() - shown);
  return text("Нагрузки не могут быть поданы: давление ниже атмосферного — узлов %zu: ", low.size()) + listed;
}

// The loads cannot be delivered when a node's pressure falls below the
// atmosphere (gas would have to flow into it from outside), and the drop
// law itself ends where a head falls below absolute zero: refuse, naming the
// lowest node, by how much it falls short and what share of the loads the
// network could carry.
bool deliverable(const Network& net, const Model& m, const Solution& s, const Options& options,
                 Outcome& out) {
  if (above_zero(m, s) && above_atmosphere(m, s)) return true;
  const int worst = lowest_of(s);
  const std::int64_t id = net.nodes[static_cast<std::size_t>(worst)].id;
  const std::string share =
      text("; сеть пропускает около %.1f %% заданных нагрузок", 100 * deliverable_share(m, options));
  if (above_zero(m, s)) {
    double short_kpa = 0;
    const std::string listed = below_atmosphere(net, m, s, short_kpa);
    fail(out, Problem::not_deliverable, Subject::node, id, short_kpa, listed + share);
  } else if (m.category == Category::low) {
    const double short_kpa = -(s.head[worst] / 1000 + atmosphere_kpa);
    fail(out, Problem::not_deliverable, Subject::node, id, short_kpa,
         text("Нагрузки не могут быть поданы: в узле %lld абсолютное давление упало бы на "
              "%.3f кПа ниже нуля", ll(id), short_kpa) + share);
  } else {
    const double short_mpa2 = -s.head[worst];
    fail(out, Problem::not_deliverable, Subject::node, id, short_mpa2,
         text("Нагрузки не могут быть поданы: в узле %lld квадрат абсолютного давления стал бы "
              "отрицательным (%.6g МПа²)", ll(id), -short_mpa2) + share);
  }
  return false;
}

void fill_section(const Network& net, const Model& m, const Solution& s, std::size_t j,
                  const Outcome& out, SectionResult& r) {
  const double q = s.flow[j];
  const SectionLaw& law = m.laws[j];
  const NodeResult &n1 = out.nodes[m.node1[j]], &n2 = out.nodes[m.node2[j]];
  r.id = net.sections[j].id;
  r.flow_m3_h = q;
  if (m.section_out[j] || !n1.supplied) {
    r.dp_kpa = n1.pressure_kpa - n2.pressure_kpa;  // NaN where cut off
    return;
  }
  r.velocity_m_s = velocity_m_s(net.sections[j].inner_diameter_cm, q, n1.pressure_kpa, n2.pressure_kpa);
  // From the exact drop: P1 − P2 = (P1² − P2²) / (P1 + P2) above low pressure.
  r.dp_kpa = m.category == Category::low
                 ? s.drop[j] / 1000
                 : 1000 * s.drop[j] / (std::sqrt(s.head[m.node1[j]]) + std::sqrt(s.head[m.node2[j]]));
  r.reynolds = law.reynolds(q);
  // No friction is defined without flow, nor where Q² underflows.
  const double q2 = q * std::abs(q);
  r.lambda = q2 == 0 ? 0 : s.drop[j] / (law.coefficient() * q2);
  r.at_regime_boundary = s.held[j];
}

void fill_results(const Network& net, const Model& m, const Solution& s, Outcome& out) {
  out.nodes.resize(m.nodes);
  for (int i = 0; i < m.nodes; ++i)
    out.nodes[i] = {net.nodes[i].id, m.cut_off[i] ? NAN : pressure_of_head(m.category, s.head[i]),
                    !m.cut_off[i]};
  out.sections.resize(net.sections.size());
  for (std::size_t j = 0; j < net.sections.size(); ++j) fill_section(net, m, s, j, out, out.sections[j]);
  std::vector<double> given(m.load);
  for (int i = 0; i < m.nodes; ++i)
    if (m.cut_off[i]) given[i] = 0;
  for (std::size_t j = 0; j < net.sections.size(); ++j) {
    given[m.node1[j]] += s.flow[j];
    given[m.node2[j]] -= s.flow[j];
  }
  for (const Source& src : net.sources) {
    const auto it = std::find_if(net.nodes.begin(), net.nodes.end(),
                                 [&](const Node& n) { return n.id == src.node; });
    const std::size_t i = static_cast<std::size_t>(it - net.nodes.begin());
    // Two source records on one node share its flow; the first carries it.
    const bool first = std::none_of(out.sources.begin(), out.sources.end(),
                                    [&](const SourceResult& r) { return r.node == src.node; });
    // A non-return source at its bound gives what the balance leaves, never
    // less than nothing (the rounding of the tolerance aside).
    const bool working = m.fixed[i] && !s.closed[i];
    const double flow = m.non_return[i] ? std::max(0.0, given[i]) : given[i];
    out.sources.push_back({src.node, first && working ? flow : 0.0, s.closed[i], m.fixed[i]});
  }
}

// The gauge pressures of the Russian classification of gas networks: low up
// to 5 kPa, medium above 5 up to 300 kPa, high above 300 kPa up to 1.2 MPa.
struct CategoryRange {
  double above_kpa, up_to_kpa;
  const char* network;
  const char* range;
};

CategoryRange range_of(Category c) {
  switch (c) {
    case Category::low: return {-INFINITY, 5, "низкого", "до 5 кПа"};
    case Category::medium: return {5, 300, "среднего", "свыше 5 до 300 кПа"};
    case Category::high: break;
  }
  return {300, 1200, "высокого", "свыше 300 кПа до 1.2 МПа"};
}

// A source outside its category still runs that category's drop law, which
// the user should know: a warning per source node.
void warn_sources(const Network& net, Outcome& out) {
  const CategoryRange r = range_of(net.category);
  for (std::size_t k = 0; k < net.sources.size(); ++k) {
    const Source& src = net.sources[k];
    const bool repeated = std::any_of(net.sources.begin(), net.sources.begin() + static_cast<std::ptrdiff_t>(k),
                                      [&](const Source& s) { return s.node == src.node; });
    if (repeated || (src.pressure_kpa > r.above_kpa && src.pressure_kpa <= r.up_to_kpa)) continue;
    out.warnings.push_back({Problem::source_outside_category, Subject::source, src.node, src.pressure_kpa,
                            text("Источник в узле %lld: давление %.3f кПа вне диапазона сети %s давления "
                                 "(%s); расчёт выполнен по закону %s давления",
                                 ll(src.node), src.pressure_kpa, r.network, r.range, r.network)});
  }
}

// A non-return source the network's pressure closed: its node became an
// ordinary one, at the pressure the network gives it.
void warn_closed(const Network& net, const Model& m, const Solution& s, Outcome& out) {
  for (int i = 0; i < m.nodes; ++i)
    if (s.closed[i])
      out.warnings.push_back({Problem::source_closed, Subject::source, net.nodes[i].id,
                              pressure_of_head(m.category, s.head[i]),
                              text("источник %lld закрыт: давление в сети выше его давления",
                                   ll(net.nodes[i].id))});
}

void warn_cut_off(const Network& net, const Model& m, Outcome& out) {
  for (int i = 0; i < m.nodes; ++i)
    if (m.cut_off[i])
      out.warnings.push_back({Problem::cut_off, Subject::node, net.nodes[i].id, net.nodes[i].load_m3_h,
                              text("Узел %lld отключён: ни один работающий источник не связан с ним "
                                   "работающими участками; давления нет, нагрузка %.3f м³/ч не подана",
                                   ll(net.nodes[i].id), net.nodes[i].load_m3_h)});
}

void warn_below_min(const Network& net, Outcome& out) {
  if (!net.min_pressure_kpa) return;
  std::vector<const NodeResult*> low;
  for (const NodeResult& n : out.nodes)
    if (n.supplied && n.pressure_kpa < *net.min_pressure_kpa) low.push_back(&n);
  std::stable_sort(low.begin(), low.end(), [](auto* a, auto* b) { return a->pressure_kpa < b->pressure_kpa; });
  out.summary.nodes_below_min = static_cast<int>(low.size());
  for (const NodeResult* n : low)
    out.warnings.push_back({Problem::below_min_pressure, Subject::node, n->id, n->pressure_kpa,
                            text("Узел %lld: давление %.3f кПа ниже наименьшего допустимого "
                                 "%.3f кПа", ll(n->id), n->pressure_kpa, *net.min_pressure_kpa)});
}

// Sections faster than their category allows, fastest first.
void warn_velocity(const Network& net, Outcome& out) {
  const double limit = velocity_limit(net);
  const CategoryRange r = range_of(net.category);
  std::vector<const SectionResult*> fast;
  for (const SectionResult& sec : out.sections)
    if (sec.velocity_m_s > limit) fast.push_back(&sec);
  std::stable_sort(fast.begin(), fast.end(), [](auto* a, auto* b) { return a->velocity_m_s > b->velocity_m_s; });
  for (const SectionResult* sec : fast)
    out.warnings.push_back({Problem::above_velocity_limit, Subject::section, sec->id, sec->velocity_m_s,
                            text("Участок %lld: скорость газа %.2f м/с выше допустимой %.2f м/с для сети %s "
                                 "давления", ll(sec->id), sec->velocity_m_s, limit, r.network)});
}

void warn(const Network& net, const Model& m, Outcome& out) {
  warn_cut_off(net, m, out);
  warn_below_min(net, out);
  warn_velocity(net, out);
}

void summarize(const Model& m, const Solution& s, Outcome& out) {
  out.summary.converged = s.converged;
  out.summary.iterations = s.iterations;
  out.summary.direct = s.direct;
  out.summary.max_imbalance_m3_h = s.max_imbalance;
  out.summary.last_step = s.last_step;
  out.summary.total_load_m3_h = m.total_load;
  for (int i = 0; i < m.nodes; ++i)
    if (m.cut_off[i]) ++out.summary.nodes_cut_off, out.summary.load_cut_off_m3_h += m.load[i];
}

// The lowest pressure among the supplied nodes; NaN at node 0 where none is.
void lowest(Outcome& out) {
  out.summary.lowest_pressure_kpa = NAN;
  for (const NodeResult& n : out.nodes)
    if (n.supplied && !(n.pressure_kpa >= out.summary.lowest_pressure_kpa)) {
      out.summary.lowest_pressure_kpa = n.pressure_kpa;
      out.summary.lowest_node = n.id;
    }
}

}  // namespace

Outcome calculate(const Network& net, const Outage& outage, const Options& options) {
  Outcome out;
  Model m;
  out.errors = build_model(net, m);
  if (out.errors.empty()) out.errors = take_out(net, outage, m);
  if (!out.errors.empty()) return out;
  // Found from the input alone: kept whatever the solve comes to.
  warn_sources(net, out);
  const Solution s = solve(m, options);
  summarize(m, s, out);
  if (s.singular) {
    fail(out, Problem::not_converged, Subject::network, 0, 0,
         "Расчёт остановлен: система уравнений вырождена");
    return out;
  }
  if (!s.converged) {
    fail(out, Problem::not_converged, Subject::network, 0, s.max_imbalance,
         text("Расчёт не сошёлся за %d итераций: наибольший небаланс %.3g м³/ч, последний шаг "
              "%.3g", s.iterations, s.max_imbalance, s.last_step));
    return out;
  }
  // A closed source is part of what the refusal explains: kept with it.
  warn_closed(net, m, s, out);
  if (!deliverable(net, m, s, options, out)) return out;
  fill_results(net, m, s, out);
  lowest(out);
  warn(net, m, out);
  out.ok = true;
  return out;
}

Outcome calculate(const Network& net, const Options& options) { return calculate(net, Outage{}, options); }

const char* direct_text(Direct d) {
  switch (d) {
    case Direct::no_loops: return "в сети нет колец";
    case Direct::between_sources:
      return "кольца проходят только через источники: каждый участок вне тупиковых ветвей соединяет два "
             "источника";
    case Direct::iterated: break;
  }
  return "";
}

}  // namespace gascalc
