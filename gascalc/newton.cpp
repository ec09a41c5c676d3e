#include "gascalc/newton.hpp"

#include <algorithm>
#include <cmath>
#include <queue>

#include "gascalc/linear.hpp"

namespace gascalc {
namespace {

// A double-double number: hi + lo with |lo| ≤ ½ ulp(hi).
struct Wide {
  double hi = 0, lo = 0;
};

Wide add(Wide a, double b) {
  const double s = a.hi + b;
  const double v = s - a.hi;
  const double e = (a.hi - (s - v)) + (b - v) + a.lo;
  const double hi = s + e;
  return {hi, e - (hi - s)};
}

double difference(Wide a, Wide b) {
  const double s = a.hi - b.hi;
  const double v = s - a.hi;
  const double e = (a.hi - (s - v)) - (b.hi + v);
  return s + (e + (a.lo - b.lo));
}

// The network's state at trial heads: flows, their slopes, node residuals.
struct State {
  std::vector<double> drop, flow, slope, residual;  // residual: inflow − outflow − load
  std::vector<bool> held;
  double max_imbalance = 0;
};

class Newton {
 public:
  Newton(const Model& m, const Options& o) : m_(m), o_(o) {
    peel();
    std::vector<bool> out(m.nodes, false);
    for (auto [i, j] : peeled_) out[i] = true;
    unknown_.assign(m.nodes, -1);
    for (int i = 0; i < m.nodes; ++i)
      if (!m.fixed[i] && !out[i]) unknown_[i] = free_++;
    solver_ = o.linear == LinearSolver::dense ? make_dense_solver() : make_sparse_solver();
    const std::size_t s = m.node1.size();
    for (State* st : {&now_, &trial_}) {
      st->drop.resize(s);
      st->flow.resize(s);
      st->slope.resize(s);
      st->held.resize(s);
      st->residual.resize(m.nodes);
    }
  }

  Solution run();

 private:
  void peel();
  void start_heads();
  std::vector<double> first_slope_;   // per section, for the first step
  void finish(Solution& out);
  void evaluate(const std::vector<double>* step, double alpha, State& st) const;
  double slope_along(const State& st, const std::vector<double>& step) const;
  void build_pattern();
  bool newton_step(const std::vector<double>& slope, std::vector<double>& step);
  double line_search(const std::vector<double>& step, double s0);
  double scale_flow(const State& st) const;

  const Model& m_;
  const Options& o_;
  std::vector<int> unknown_;   // node → row of the system, −1 at a source or peeled
  int free_ = 0;
  // Trees hanging off the network without a source carry their loads:
  // their flows are known before any iteration and only the rest is solved.
  std::vector<bool> peeled_section_;
  std::vector<std::pair<int, int>> peeled_;  // (node, its section towards the rest), peel order
  std::vector<int> core_;                    // the sections that are solved for
  std::vector<double> load_;                 // per node, with the loads of its peeled trees
  std::vector<double> fixed_flow_;           // per peeled section
  std::vector<Wide> head_;
  State now_, trial_;
  std::unique_ptr<SymmetricSolver> solver_;
  std::vector<int> offdiag_;   // per section: its entry in the pattern, −1 if none
  std::vector<double> values_;
};

void Newton::peel() {
  const std::size_t s = m_.node1.size();
  peeled_section_.assign(s, false);
  fixed_flow_.assign(s, 0.0);
  load_ = m_.load;
  std::vector<int> degree(m_.nodes), queue;
  for (int i = 0; i < m_.nodes; ++i) {
    degree[i] = m_.first[i + 1] - m_.first[i];
    if (degree[i] == 1 && !m_.fixed[i]) queue.push_back(i);
  }
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const int i = queue[q];
    int j = -1;
    for (int k = m_.first[i]; k < m_.first[i + 1] && j < 0; ++k)
      if (!peeled_section_[m_.adjacency[k]]) j = m_.adjacency[k];
    const int other = m_.node1[j] == i ? m_.node2[j] : m_.node1[j];
    peeled_section_[j] = true;
    fixed_flow_[j] = m_.node2[j] == i ? load_[i] : -load_[i];
    load_[other] += load_[i];
    peeled_.emplace_back(i, j);
    if (--degree[other] == 1 && !m_.fixed[other]) queue.push_back(other);
  }
  for (std::size_t j = 0; j < s; ++j)
    if (!peeled_section_[j]) core_.push_back(static_cast<int>(j));
}

// Heads along the peeled trees from the rest outwards, by the law's drops.
void Newton::finish(Solution& out) {
  out.drop = now_.drop;
  out.flow = now_.flow;
  out.held = now_.held;
  for (std::size_t q = peeled_.size(); q-- > 0;) {
    auto [i, j] = peeled_[q];
    const int other = m_.node1[j] == i ? m_.node2[j] : m_.node1[j];
    const double d = m_.laws[j].drop(fixed_flow_[j]);
    head_[i] = add(head_[other], m_.node1[j] == i ? d : -d);
    out.drop[j] = d;
    out.flow[j] = fixed_flow_[j];
    out.held[j] = false;
  }
  std::vector<double> residual(m_.load.size());
  for (int i = 0; i < m_.nodes; ++i) residual[i] = -m_.load[i];
  for (std::size_t j = 0; j < out.flow.size(); ++j) {
    residual[m_.node1[j]] -= out.flow[j];
    residual[m_.node2[j]] += out.flow[j];
  }
  out.max_imbalance = 0;
  for (int i = 0; i < m_.nodes; ++i)
    if (!m_.fixed[i]) out.max_imbalance = std::max(out.max_imbalance, std::abs(residual[i]));
  out.head.resize(m_.nodes);
  for (int i = 0; i < m_.nodes; ++i) out.head[i] = head_[i].hi + head_[i].lo;
}

// The first guess: every free node at the highest source's head, so no
// section carries flow. The first step then uses, instead of the slopes at
// zero flow (laminar, far too conductive for the real flows), each section's
// secant conductance at a flow of 5 m/s in it: a linear network whose
// solution is already near the real one, and the line search scales it.
void Newton::start_heads() {
  head_.assign(m_.nodes, Wide{});
  double top = -INFINITY;
  for (int i = 0; i < m_.nodes; ++i)
    if (m_.fixed[i]) top = std::max(top, m_.fixed_head[i]);
  for (int i = 0; i < m_.nodes; ++i) head_[i] = {m_.fixed[i] ? m_.fixed_head[i] : top, 0};
  first_slope_.assign(m_.node1.size(), 0.0);
  for (int j : core_) {
    const double q = m_.laws[j].flow_at_speed(5.0);
    first_slope_[j] = q / m_.laws[j].drop(q);
  }
}

void Newton::evaluate(const std::vector<double>* step, double alpha, State& st) const {
  for (int i = 0; i < m_.nodes; ++i) st.residual[i] = -load_[i];
  for (int j : core_) {
    const int a = m_.node1[j], b = m_.node2[j];
    double d = difference(head_[a], head_[b]);
    if (step) {
      const double sa = unknown_[a] >= 0 ? (*step)[unknown_[a]] : 0;
      const double sb = unknown_[b] >= 0 ? (*step)[unknown_[b]] : 0;
      d += alpha * (sa - sb);
    }
    const SectionLaw::Flow f = m_.laws[j].flow(d, now_.flow[j]);
    st.drop[j] = d;
    st.flow[j] = f.flow;
    st.slope[j] = f.slope;
    st.held[j] = f.held;
    st.residual[a] -= f.flow;
    st.residual[b] += f.flow;
  }
  st.max_imbalance = 0;
  for (int i = 0; i < m_.nodes; ++i)
    if (unknown_[i] >= 0) st.max_imbalance = std::max(st.max_imbalance, std::abs(st.residual[i]));
}

// The co-content's slope along the step: −Σ residual · step.
double Newton::slope_along(const State& st, const std::vector<double>& step) const {
  double s = 0;
  for (int i = 0; i < m_.nodes; ++i)
    if (unknown_[i] >= 0) s -= st.residual[i] * step[unknown_[i]];
  return s;
}

// Diagonal entries first (one per free node), then one per section joining
// two free nodes; parallel sections repeat their entry and are summed.
void Newton::build_pattern() {
  Pattern p;
  p.size = free_;
  for (int r = 0; r < free_; ++r) p.entries.emplace_back(r, r);
  offdiag_.assign(m_.node1.size(), -1);
  for (int j : core_) {
    const int a = unknown_[m_.node1[j]], b = unknown_[m_.node2[j]];
    if (a < 0 || b < 0) continue;
    offdiag_[j] = static_cast<int>(p.entries.size());
    p.entries.emplace_back(std::max(a, b), std::min(a, b));
  }
  values_.resize(p.entries.size());
  solver_->analyze(p);
}

bool Newton::newton_step(const std::vector<double>& slope, std::vector<double>& step) {
  std::fill(values_.begin(), values_.end(), 0.0);
  for (int j : core_) {
    const int a = unknown_[m_.node1[j]], b = unknown_[m_.node2[j]];
    const double c = slope[j];
    if (a >= 0) values_[a] += c;
    if (b >= 0) values_[b] += c;
    if (offdiag_[j] >= 0) values_[offdiag_[j]] = values_[offdiag_[j]] - c;
  }
  if (!solver_->factorize(values_)) return false;
  step.resize(free_);
  for (int i = 0; i < m_.nodes; ++i)
    if (unknown_[i] >= 0) step[unknown_[i]] = now_.residual[i];
  solver_->solve(step, step);
  return true;
}

// Along the step the co-content's slope rises monotonically (convexity), from
// s0 < 0. The full step is taken when the slope there is still (nearly) not
// positive; otherwise the zero of the slope is bracketed and approached by
// the Illinois method, and the last point on the descending side is taken.
double Newton::line_search(const std::vector<double>& step, double s0) {
  evaluate(&step, 1.0, trial_);
  double s1 = slope_along(trial_, step);
  if (!(s0 < 0) || s1 <= 1e-3 * -s0) return 1.0;
  double lo = 0, flo = s0, hi = 1, fhi = s1, best = 0;
  int side = 0;
  for (int k = 0; k < 60; ++k) {
    double alpha = (lo * fhi - hi * flo) / (fhi - flo);
    if (!(alpha > lo && alpha < hi)) alpha = 0.5 * (lo + hi);
    evaluate(&step, alpha, trial_);
    const double s = slope_along(trial_, step);
    if (s <= 0) {
      best = alpha;
      if (s >= 0.1 * s0) return alpha;
      lo = alpha, flo = s;
      if (side == -1) fhi *= 0.5;
      side = -1;
    } else {
      if (s <= 1e-3 * -s0) return alpha;
      hi = alpha, fhi = s;
      if (side == 1) flo *= 0.5;
      side = 1;
    }
  }
  evaluate(&step, best, trial_);
  return best;
}

double Newton::scale_flow(const State& st) const {
  double q = m_.total_load;
  if (q > 0) return q;
  for (int j : core_) q = std::max(q, std::abs(st.flow[j]));
  for (double f : fixed_flow_) q = std::max(q, std::abs(f));
  return q;
}

Solution Newton::run() {
  start_heads();
  build_pattern();
  evaluate(nullptr, 0, now_);
  Solution out;
  std::vector<double> step;
  double head_top = -INFINITY;
  for (int i = 0; i < m_.nodes; ++i)
    if (m_.fixed[i]) head_top = std::max(head_top, m_.fixed_head[i]);
  double last = INFINITY;
  for (int it = 0;; ++it) {
    const double q_scale = scale_flow(now_);
    const bool balanced = now_.max_imbalance <= o_.imbalance_tolerance * q_scale;
    if (balanced && (last <= o_.step_tolerance || free_ == 0)) {
      out.converged = true;
    }
    if (out.converged || it == o_.max_iterations) {
      out.iterations = it;
      break;
    }
    if (!newton_step(it == 0 ? first_slope_ : now_.slope, step)) {
      out.singular = true;
      out.iterations = it;
      break;
    }
    const double s0 = slope_along(now_, step);
    const double alpha = line_search(step, s0);
    double head_low = head_top, moved = 0;
    for (int i = 0; i < m_.nodes; ++i)
      if (unknown_[i] >= 0) {
        const double d = alpha * step[unknown_[i]];
        head_[i] = add(head_[i], d);
        moved = std::max(moved, std::abs(d));
        head_low = std::min(head_low, head_[i].hi);
      }
    double flow_moved = 0;
    for (int j : core_)
      flow_moved = std::max(flow_moved, std::abs(trial_.flow[j] - now_.flow[j]));
    std::swap(now_, trial_);
    // Relative to the heads' spread and to the flows' scale; a zero change
    // of either counts as converged.
    const double spread = head_top - head_low;
    const double h_rel = moved == 0 ? 0 : moved / std::max(spread, 1e-300);
    const double qs = scale_flow(now_);
    const double q_rel = flow_moved == 0 ? 0 : flow_moved / std::max(qs, 1e-300);
    last = std::max(h_rel, q_rel);
  }
  out.last_step = last == INFINITY ? 0 : last;
  finish(out);
  return out;
}

}  // namespace

Solution solve(const Model& model, const Options& options) {
  return Newton(model, options).run();
}

}  // namespace gascalc
