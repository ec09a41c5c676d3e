#include "netcheck.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>

#include "gascalc/friction.hpp"
#include "gascalc/model.hpp"

namespace gascalc::test {
namespace {

// The drop the law gives for a flow: one value, or the range of the step
// where the flow is held at a regime boundary.
struct Range {
  double lo, hi;
};

Range law_drop(const SectionLaw& law, double q, bool held) {
  if (!held) {
    const double d = law.drop(q);
    return {d, d};
  }
  const double a = law.drop(q * (1 - 1e-12)), b = law.drop(q * (1 + 1e-12));
  return {std::min(a, b), std::max(a, b)};
}

double outside(double v, Range r) { return v < r.lo ? r.lo - v : v > r.hi ? v - r.hi : 0; }

}  // namespace

Worst check(const Network& net, const Outcome& out) {
  Worst w;
  std::map<std::int64_t, int> index;
  for (std::size_t i = 0; i < net.nodes.size(); ++i) index[net.nodes[i].id] = static_cast<int>(i);
  const std::size_t n = net.nodes.size(), m = net.sections.size();

  // Balance: inflow − outflow − load + source flow = 0 at every node.
  std::vector<double> net_in(n, 0.0);
  double scale = 0;
  for (std::size_t i = 0; i < n; ++i) net_in[i] -= net.nodes[i].load_m3_h, scale += net.nodes[i].load_m3_h;
  for (const SourceResult& s : out.sources) net_in[index.at(s.node)] += s.flow_m3_h;
  for (std::size_t j = 0; j < m; ++j) {
    net_in[index.at(net.sections[j].node1)] -= out.sections[j].flow_m3_h;
    net_in[index.at(net.sections[j].node2)] += out.sections[j].flow_m3_h;
    if (scale == 0) scale = std::max(scale, std::abs(out.sections[j].flow_m3_h));
  }
  scale = std::max(scale, 1e-300);
  for (std::size_t i = 0; i < n; ++i)
    if (std::abs(net_in[i]) / scale > w.imbalance) {
      w.imbalance = std::abs(net_in[i]) / scale;
      w.where = "node " + std::to_string(net.nodes[i].id);
    }

  // Drops from the law, in heads (Pa, or MPa² of absolute pressure).
  std::vector<SectionLaw> laws;
  std::vector<Range> drop;
  const double surcharge = 1 + net.local_loss_percent / 100;
  for (std::size_t j = 0; j < m; ++j) {
    const Section& s = net.sections[j];
    laws.emplace_back(net.category, net.gas, s.length_m * surcharge, s.inner_diameter_cm,
                      s.roughness_cm);
    drop.push_back(law_drop(laws[j], out.sections[j].flow_m3_h, out.sections[j].at_regime_boundary));
  }
  std::vector<double> head(n);
  double top = -INFINITY, bottom = INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    head[i] = head_of_pressure(net.category, out.nodes[i].pressure_kpa);
    top = std::max(top, head[i]), bottom = std::min(bottom, head[i]);
  }
  const double spread = std::max(top - bottom, 1e-12 * std::max(std::abs(top), 1.0));

  for (std::size_t j = 0; j < m; ++j) {
    const int a = index.at(net.sections[j].node1), b = index.at(net.sections[j].node2);
    const double e = outside(head[a] - head[b], drop[j]) / spread;
    if (e > w.pressure_law) w.pressure_law = e;
  }

  // Loop law: heads walked along a spanning forest from the law's drops (a
  // held section's drop taken from the pressures, after checking it above);
  // every other section closes a loop and must agree with the walked heads.
  std::vector<std::vector<std::pair<int, int>>> adj(n);
  for (std::size_t j = 0; j < m; ++j) {
    const int a = index.at(net.sections[j].node1), b = index.at(net.sections[j].node2);
    adj[a].emplace_back(static_cast<int>(j), b);
    adj[b].emplace_back(static_cast<int>(j), a);
  }
  std::vector<double> walked(n, 0.0);
  std::vector<bool> seen(n, false), tree(m, false);
  for (std::size_t r = 0; r < n; ++r) {
    if (seen[r]) continue;
    seen[r] = true;
    walked[r] = head[r];
    std::queue<int> q;
    q.push(static_cast<int>(r));
    while (!q.empty()) {
      const int i = q.front();
      q.pop();
      for (auto [j, o] : adj[i]) {
        if (seen[o]) continue;
        seen[o] = true;
        tree[j] = true;
        const int a = index.at(net.sections[j].node1);
        const double d = drop[j].lo == drop[j].hi ? drop[j].lo
                         : std::clamp(head[a] - head[a == i ? o : i] , drop[j].lo, drop[j].hi);
        walked[o] = a == i ? walked[i] - d : walked[i] + d;
        q.push(o);
      }
    }
  }
  for (std::size_t j = 0; j < m; ++j) {
    if (tree[j]) continue;
    ++w.loops;
    const int a = index.at(net.sections[j].node1), b = index.at(net.sections[j].node2);
    const double e = outside(walked[a] - walked[b], drop[j]) / spread;
    if (e > w.loop) {
      w.loop = e;
      w.where = "loop closed by section " + std::to_string(net.sections[j].id);
    }
  }
  // Between two working sources the law's drops must add up to their
  // difference; a closed one's node lies at or above its source's head.
  for (std::size_t k = 0; k < net.sources.size(); ++k) {
    const Source& s = net.sources[k];
    const SourceResult& r = out.sources.at(k);
    const int i = index.at(s.node);
    const double above = (walked[i] - head_of_pressure(net.category, s.pressure_kpa)) / spread;
    const double e = r.closed ? std::max(0.0, -above) : std::abs(above);
    if (e > w.loop) {
      w.loop = e;
      w.where = "path to source " + std::to_string(s.node);
    }
    const double wrong = r.closed ? std::abs(r.flow_m3_h) : s.non_return ? std::max(0.0, -r.flow_m3_h) : 0;
    if (wrong / scale > w.non_return) {
      w.non_return = wrong / scale;
      w.where = "non-return source " + std::to_string(s.node);
    }
  }
  return w;
}

}  // namespace gascalc::test
