/*
 * Turns a base network and a scenario into a modified copy and calculates it, and sets two results
 * side by side. Scenario edits are applied first, and any error among them stops the run before
 * the solve. Comparison matches records by id, with NaN marking a value one side lacks, and then
 * picks the largest change of pressure and of flow.
 */
#include "gascalc/scenario.hpp"

#include <cmath>
#include <unordered_map>

#include "gascalc/calculate.hpp"
#include "gascalc/text.hpp"

namespace gascalc {
namespace {

long long ll(std::int64_t v) { return static_cast<long long>(v); }

bool good_multiplier(double k) { return std::isfinite(k) && k >= 0; }

Message scenario_error(Subject s, std::int64_t id, double value, std::string t) {
  return {Problem::bad_load, s, id, value, std::move(t)};
}

template <class Value>
void pair_up(std::vector<Difference>& out, const std::vector<Value>& a, const std::vector<Value>& b,
             double (*value)(const Value&)) {
  std::unordered_map<std::int64_t, std::size_t> in_b;
  // With a repeated id, emplace keeps the first record; the later ones stay unused and are listed
  // at the end as present only in b.
  for (std::size_t k = 0; k < b.size(); ++k) in_b.emplace(b[k].id, k);
  std::vector<bool> used(b.size(), false);
  for (const Value& r : a) {
    const auto it = in_b.find(r.id);
    // NaN carries through the subtraction, so a missing partner gives a NaN difference without a
    // separate case.
    const double vb = it == in_b.end() ? NAN : value(b[it->second]);
    if (it != in_b.end()) used[it->second] = true;
    out.push_back({r.id, value(r), vb, vb - value(r)});
  }
  for (std::size_t k = 0; k < b.size(); ++k)
    if (!used[k]) out.push_back({b[k].id, NAN, value(b[k]), NAN});
}

double pressure(const NodeResult& n) { return n.supplied ? n.pressure_kpa : NAN; }
double flow(const SectionResult& s) { return s.flow_m3_h; }

void largest(const std::vector<Difference>& d, double& value, std::int64_t& id) {
  // Comparisons with NaN are false, so one-sided records are passed over. Equal magnitudes keep
  // the earlier record, and with no change at all the id stays as it was.
  for (const Difference& x : d)
    if (std::abs(x.difference) > std::abs(value)) value = x.difference, id = x.id;
}

}  // namespace

// Edits the network in place and keeps going after an error to collect them all, so on a non-empty
// return the network is partly changed and should be discarded.
std::vector<Message> apply(const Scenario& sc, Network& net) {
  std::vector<Message> errors;
  if (!good_multiplier(sc.load_multiplier))
    errors.push_back(scenario_error(Subject::network, 0, sc.load_multiplier,
                                    text("Множитель нагрузок должен быть не меньше нуля (задано %g)",
                                         sc.load_multiplier)));
  std::unordered_map<std::int64_t, std::size_t> node;
  for (std::size_t i = 0; i < net.nodes.size(); ++i) node.emplace(net.nodes[i].id, i);
  for (Node& n : net.nodes) n.load_m3_h *= sc.load_multiplier;
  // Multipliers compound: a load of 10 with 1.5 overall and 2 for the node becomes 30, and a node
  // listed twice is multiplied twice.
  for (auto [id, k] : sc.node_loads) {
    const auto it = node.find(id);
    if (it == node.end())
      errors.push_back(scenario_error(Subject::node, id, k, text("Сценарий: узла %lld нет в сети", ll(id))));
    else if (!good_multiplier(k))
      errors.push_back(scenario_error(Subject::node, id, k,
                                      text("Сценарий: множитель нагрузки узла %lld должен быть не меньше "
                                           "нуля (задано %g)", ll(id), k)));
    else
      net.nodes[it->second].load_m3_h *= k;
  }
  for (auto [id, p] : sc.source_pressures) {
    bool found = false;
    // No break here: every source on the node takes the new pressure, so they stay in agreement.
    for (Source& s : net.sources)
      if (s.node == id) s.pressure_kpa = p, found = true;
    if (!found)
      errors.push_back({Problem::unknown_node, Subject::source, id, p,
                        text("Сценарий: источника в узле %lld нет в сети", ll(id))});
  }
  return errors;
}

Outcome calculate(const Network& network, const Scenario& scenario, const Options& options) {
  Network net = network;
  Outcome out;
  out.errors = apply(scenario, net);
  if (!out.errors.empty()) return out;
  return calculate(net, scenario.outage, options);
}

Comparison compare(const Outcome& a, const Outcome& b) {
  Comparison c;
  pair_up<NodeResult>(c.nodes, a.nodes, b.nodes, pressure);
  pair_up<SectionResult>(c.sections, a.sections, b.sections, flow);
  largest(c.nodes, c.largest_pressure_difference_kpa, c.largest_pressure_node);
  largest(c.sections, c.largest_flow_difference_m3_h, c.largest_flow_section);
  return c;
}

}  // namespace gascalc
