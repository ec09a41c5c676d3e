#include "netgen/sizing.hpp"

#include "netgen/names.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace netgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAtmosphereMpa = 0.101325;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Source pressures: 3 kPa at a low-pressure station outlet; 0.3 MPa and
// 0.6 MPa, the upper limits of the medium class and of the high class II.
constexpr PressureClass kLow{3.0, 1.8, 1.9, 1.0};
constexpr PressureClass kMedium{300.0, 150.0, 200.0, 25.0};
constexpr PressureClass kHigh{600.0, 300.0, 400.0, 60.0};

// x^(1/3) for the transition regime, 2000 < x <= 4000, by Newton's method:
// the same bits everywhere, which a library's cbrt does not promise.
double cube_root(double x) {
  double r = 14.0;
  for (int k = 0; k < 12; ++k) r -= (r * r * r - x) / (3 * r * r);
  return r;
}

double fourth_root(double x) { return std::sqrt(std::sqrt(x)); }

// The friction factor of a gas pipe, Q in m3/h, d and n in cm, nu in m2/s.
double friction(double q, double d_cm, double n_cm, double nu) {
  const double re = q / (9 * kPi * d_cm * nu);
  if (re <= 2000) return 64 / re;
  if (re <= 4000) return std::max(0.0025 * cube_root(re), 64 / re);
  if (re * n_cm / d_cm < 23) return 0.3164 / fourth_root(re);
  return 0.11 * fourth_root(n_cm / d_cm + 68 / re);
}

class Hydraulics {
 public:
  explicit Hydraulics(const General& g) : g_(g), low_(g.category == Category::Low) {}

  // The drop per metre of pipe, local losses included: Pa for a low-pressure
  // network, MPa^2 of the absolute pressure for the others.
  double per_metre(double q, const Pipe& p) const {
    if (q <= 0) return 0;
    const double d = p.inner_mm() / 10;
    const double lambda = friction(q, d, p.roughness_mm / 10, g_.viscosity_m2_s);
    const double k = low_ ? 626.1 : 1.2687e-4;
    return k * lambda * q * q / (d * d * d * d * d) * g_.density_kg_m3 * (1 + g_.local_loss_percent / 100);
  }

  // What a node's drop budget is, in the units of per_metre.
  double allowed(const PressureClass& c) const {
    if (low_) return (c.source_kpa - c.target_kpa) * 1000;
    return square(absolute(c.source_kpa)) - square(absolute(c.target_kpa));
  }

  double downstream(double upstream_kpa, double drop) const {
    if (low_) return upstream_kpa - drop / 1000;
    const double p2 = square(absolute(upstream_kpa)) - drop;
    return (std::sqrt(std::max(0.0, p2)) - kAtmosphereMpa) * 1000;
  }

 private:
  static double square(double x) { return x * x; }
  static double absolute(double kpa) { return kpa / 1000 + kAtmosphereMpa; }

  const General& g_;
  bool low_;
};

// Shortest paths by length from every source: the tree the flows take.
struct Tree {
  std::vector<double> dist;
  std::vector<std::size_t> via;    // the edge to the parent; kNone at a source
  std::vector<std::size_t> order;  // nodes by growing distance
};

Tree shortest_paths(const Draft& d) {
  const std::size_t n = d.nodes.size();
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> adj(n);
  for (std::size_t e = 0; e < d.edges.size(); ++e) {
    adj[d.edges[e].a].push_back({d.edges[e].b, e});
    adj[d.edges[e].b].push_back({d.edges[e].a, e});
  }
  Tree t{std::vector<double>(n, std::numeric_limits<double>::infinity()), std::vector<std::size_t>(n, kNone), {}};
  // (distance, node): a total order, so every library pops in the same order.
  using Item = std::pair<double, std::size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (std::size_t s : d.sources) {
    t.dist[s] = 0;
    queue.push({0.0, s});
  }
  std::vector<bool> done(n, false);
  while (!queue.empty()) {
    const auto [dist, u] = queue.top();
    queue.pop();
    if (done[u]) continue;
    done[u] = true;
    t.order.push_back(u);
    for (const auto& [v, e] : adj[u]) {
      const double nd = dist + d.edges[e].length_m;
      if (nd < t.dist[v]) {
        t.dist[v] = nd;
        t.via[v] = e;
        queue.push({nd, v});
      }
    }
  }
  return t;
}

std::size_t other_end(const Edge& e, std::size_t n) { return e.a == n ? e.b : e.a; }

std::vector<double> tree_flows(const Draft& d, const Tree& t) {
  std::vector<double> node(d.nodes.size(), 0.0), edge(d.edges.size(), 0.0);
  for (const Consumer& c : d.consumers) node[c.node] += c.load_m3_h;
  for (auto it = t.order.rbegin(); it != t.order.rend(); ++it) {
    const std::size_t e = t.via[*it];
    if (e == kNone) continue;
    edge[e] = node[*it];
    node[other_end(d.edges[e], *it)] += node[*it];
  }
  return edge;
}

bool is_service(const Edge& e) { return e.role == Role::Service || e.role == Role::Valve; }

// The drop allowed per metre: a fifth of the budget for the service lines,
// which are short, the rest for the mains and streets, each share over the
// longest path of its kind, so that no node's drop exceeds the budget.
struct Gradients {
  double street;
  double service;
};

Gradients gradients(const Draft& d, const Tree& t, double budget) {
  constexpr double kServiceShare = 0.2;
  std::vector<double> service_depth(d.nodes.size(), 0.0);
  double street = 1, service = 1;
  for (std::size_t n : t.order) {
    const std::size_t e = t.via[n];
    if (e == kNone) continue;
    const Edge& x = d.edges[e];
    if (is_service(x)) {
      service_depth[n] = service_depth[x.a] + x.length_m;
      service = std::max(service, service_depth[n]);
    } else {
      street = std::max(street, t.dist[n]);
    }
  }
  return {budget * (1 - kServiceShare) / street, budget * kServiceShare / service};
}

class PipeChoice {
 public:
  PipeChoice(const std::vector<Pipe>& pipes, const Hydraulics& h) : pipes_(pipes), h_(h) {
    for (std::size_t k = 0; k < pipes.size(); ++k)
      (pipes[k].material == pipes.front().material ? steel_ : plastic_).push_back(k);
    const auto by_bore = [&](std::size_t x, std::size_t y) {
      return pipes[x].inner_mm() != pipes[y].inner_mm() ? pipes[x].inner_mm() < pipes[y].inner_mm() : x < y;
    };
    std::sort(steel_.begin(), steel_.end(), by_bore);
    std::sort(plastic_.begin(), plastic_.end(), by_bore);
  }

  // The narrowest pipe that keeps the drop per metre within `gradient`:
  // steel for the mains and in the old centre, polyethylene elsewhere while
  // it is wide enough; service lines may take any size, streets 63 mm up,
  // mains from the stations 159 mm up. Widest steel and false when none does.
  // Whether the widest steel pipe keeps the largest flow of the streets and
  // that of the service lines within their gradients; when it does not,
  // choose() fails for that pipe too.
  bool widest_carries(const Draft& d, const std::vector<double>& flow, const Gradients& g) const {
    double street = 0, service = 0;
    for (std::size_t e = 0; e < d.edges.size(); ++e) {
      double& largest = is_service(d.edges[e]) ? service : street;
      largest = std::max(largest, flow[e]);
    }
    const Pipe& widest = pipes_[steel_.back()];
    return h_.per_metre(street, widest) <= g.street && h_.per_metre(service, widest) <= g.service;
  }

  std::pair<int, bool> choose(const Edge& e, double q, double gradient) const {
    const bool steel = e.role == Role::Feeder || e.district == kCentre;
    const double min_outer = e.role == Role::Feeder ? 159 : e.role == Role::Street ? (steel ? 76 : 63) : 0;
    if (!steel)
      if (const int type = narrowest(plastic_, min_outer, q, gradient); type != 0) return {type, true};
    if (const int type = narrowest(steel_, min_outer, q, gradient); type != 0) return {type, true};
    return {pipes_[steel_.back()].type, false};
  }

 private:
  int narrowest(const std::vector<std::size_t>& list, double min_outer, double q, double gradient) const {
    for (std::size_t k : list)
      if (pipes_[k].outer_mm >= min_outer && h_.per_metre(q, pipes_[k]) <= gradient) return pipes_[k].type;
    return 0;
  }

  const std::vector<Pipe>& pipes_;
  const Hydraulics& h_;
  std::vector<std::size_t> steel_, plastic_;
};

// Loads to hundredths of m3/h, scaled; never below 0.01.
void scale_loads(Draft& d, const std::vector<double>& base, double scale) {
  for (std::size_t k = 0; k < base.size(); ++k)
    d.consumers[k].load_m3_h = std::max(0.01, std::round(base[k] * scale * 100) / 100);
}

// Each edge turned so that its a end is the one nearer a source (upstream
// for the tree's flows).
void orient(Draft& d, const Tree& t) {
  for (std::size_t e = 0; e < d.edges.size(); ++e) {
    Edge& x = d.edges[e];
    const bool tree_edge = t.via[x.b] == e || t.via[x.a] == e;
    const bool flip = tree_edge ? t.via[x.a] == e : (t.dist[x.a] != t.dist[x.b] ? t.dist[x.a] > t.dist[x.b] : x.a > x.b);
    if (flip) std::swap(x.a, x.b);
  }
}

// Second lines beside a few of the mains that carry the most: the same two
// nodes, the same pipe, a length a little different; the flow shared.
void second_lines(Draft& d, const Tree& t, std::vector<int>& types, std::vector<double>& flow, SplitMix64& rng) {
  const long want = d.nodes.size() >= 50 ? std::max(1L, static_cast<long>(d.nodes.size()) / 400) : 0;
  std::vector<std::size_t> mains;
  for (std::size_t e = 0; e < d.edges.size(); ++e)
    if (d.edges[e].role != Role::Service && d.edges[e].role != Role::Valve && t.via[d.edges[e].b] == e)
      mains.push_back(e);
  std::sort(mains.begin(), mains.end(),
            [&](std::size_t x, std::size_t y) { return flow[x] != flow[y] ? flow[x] > flow[y] : x < y; });
  mains.resize(std::min(mains.size(), static_cast<std::size_t>(3 * want)));
  for (long k = 0; k < want && static_cast<std::size_t>(k) < mains.size(); ++k) {
    const std::size_t pick = static_cast<std::size_t>(k) + rng.below(mains.size() - static_cast<std::size_t>(k));
    std::swap(mains[static_cast<std::size_t>(k)], mains[pick]);
    const std::size_t e = mains[static_cast<std::size_t>(k)];
    Edge twin = d.edges[e];
    twin.length_m = std::round(twin.length_m * (1 + static_cast<double>(rng.between(0, 30)) / 1000) * 10) / 10;
    d.edges.push_back(twin);
    types.push_back(types[e]);
    flow[e] /= 2;
    flow.push_back(flow[e]);
  }
}

std::vector<double> pressures(const Draft& d, const Tree& t, const std::vector<int>& types,
                              const std::vector<double>& flow, const std::vector<Pipe>& pipes, const Hydraulics& h,
                              double source_kpa) {
  std::vector<double> p(d.nodes.size(), source_kpa);
  for (std::size_t n : t.order) {
    const std::size_t e = t.via[n];
    if (e == kNone) continue;
    const Pipe& pipe = pipes[static_cast<std::size_t>(types[e] - 1)];
    p[n] = h.downstream(p[d.edges[e].a], h.per_metre(flow[e], pipe) * d.edges[e].length_m);
  }
  return p;
}

}  // namespace

const PressureClass& pressure_class(Category c) {
  return c == Category::Low ? kLow : c == Category::Medium ? kMedium : kHigh;
}

Sized size_network(Draft& d, const General& general, const std::vector<Pipe>& pipes, SplitMix64& rng) {
  const Hydraulics h(general);
  const PressureClass& cls = pressure_class(general.category);
  const Tree t = shortest_paths(d);
  orient(d, t);
  const Gradients gradient = gradients(d, t, h.allowed(cls));

  std::vector<double> base;
  for (const Consumer& c : d.consumers) base.push_back(c.load_m3_h);
  const PipeChoice choice(pipes, h);
  Sized out;
  std::vector<double> flow;
  double scale = 1;
  for (int attempt = 0; attempt < 60; ++attempt, scale *= 0.8) {
    scale_loads(d, base, scale);
    flow = tree_flows(d, t);
    if (!choice.widest_carries(d, flow, gradient)) continue;  // the quick test of the pipe that carries most
    out.pipe_type.assign(d.edges.size(), 0);
    bool fits = true;
    for (std::size_t e = 0; e < d.edges.size(); ++e) {
      const auto [type, ok] = choice.choose(d.edges[e], flow[e], is_service(d.edges[e]) ? gradient.service : gradient.street);
      out.pipe_type[e] = type;
      fits = fits && ok;
    }
    if (fits) break;
  }
  second_lines(d, t, out.pipe_type, flow, rng);
  out.estimate.pressure_kpa = pressures(d, t, out.pipe_type, flow, pipes, h, cls.source_kpa);
  out.estimate.flow_m3_h = std::move(flow);
  return out;
}

}  // namespace netgen
