#include "gascalc/newton.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gascalc {
namespace {

constexpr double kLeastFlowScale = 1e-9;  // m³/h
// A step solved with the reference factorization is taken when its residual
// is below 10⁻⁸ of the right side's: as exact as the iterations need (the
// stopping rule still decides convergence), within at most 12 triangular
// solves, about the cost of one factorization at 10⁵ nodes.
constexpr double kNearTolerance = 1e-8;
constexpr int kNearIterations = 12;
// The carried-flow iterations of a cold start: at most so many, handed to the
// nodal ones once the flows change by less than kCarriedChange of the load.
// A section whose drop lies in a step of λ is linearised as held there only
// once the flows change by less than kHoldNear: earlier, the heads are too far
// off for a drop in the step to mean the flow belongs at the boundary, and
// holding it made the flows hop. Both chosen over 30 generated towns of 10³
// to 10⁵ nodes, low and medium, four seeds (docs/performance.md).
constexpr int kCarriedIterations = 20;
constexpr double kCarriedChange = 1e-5;
constexpr double kHoldNear = 1e-3;

std::unique_ptr<SymmetricSolver> make_solver(LinearSolver linear) {
  std::unique_ptr<SymmetricSolver> s;
  switch (linear) {
    case LinearSolver::dense: s = make_dense_solver(); break;
    case LinearSolver::cholmod: s = make_cholmod_solver(); break;
    case LinearSolver::sparse: s = make_sparse_solver(); break;
  }
  return s ? std::move(s) : make_sparse_solver();
}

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
  Newton(Workspace& w, const Model& m, const Options& o) : w_(w), m_(m), o_(o) {
    const std::size_t s = m.node1.size();
    for (State* st : {&now_, &trial_}) {
      st->drop.assign(s, 0.0);
      st->flow.assign(s, 0.0);
      st->slope.assign(s, 0.0);
      st->held.assign(s, false);
      st->residual.assign(m.nodes, 0.0);
    }
  }

  Solution run(const std::vector<double>* start);

 private:
  void fold_loads();
  void start_heads(const std::vector<double>* start);
  bool free_node(int i) const { return w_.row[i] >= 0 && !held_[w_.row[i]]; }
  bool bounded(int i) const { return m_.fixed[i] && m_.non_return[i]; }
  bool release_sources(double tolerance);
  void finish(Solution& out);
  int carry_flows();
  void evaluate(const std::vector<double>* step, double alpha, State& st) const;
  double slope_along(const State& st, const std::vector<double>& step) const;
  bool newton_step(const std::vector<double>& slope, std::vector<double>& step);
  bool near(UpdatedFactor& factor, std::vector<double>& step);
  bool finish_step(std::vector<double>& step) const;
  void make_reference();
  void fill_system(const std::vector<double>& slope);
  void cut_at_bounds(std::vector<double>& step, std::vector<int>& reaching) const;
  double line_search(const std::vector<double>& step, double s0);
  double scale_flow(const State& st) const;
  Direct direct() const;

  Workspace& w_;
  const Model& m_;
  const Options& o_;
  std::vector<bool> held_;        // per row: a source holding its head, or a node cut off
  std::vector<double> load_;      // per node, with the loads of its folded trees; 0 where cut off
  std::vector<double> fixed_flow_;  // per folded section
  double supplied_load_ = 0;
  std::vector<double> first_slope_;  // per section, for a cold first step
  std::vector<Wide> head_;
  State now_, trial_;
  std::vector<double> rhs_;
  bool near_reference_ = true;
  // After the carried flows the nodal matrices differ little from one step to
  // the next: each step is first solved by conjugate gradients preconditioned
  // with the last factorization made, and factorizes only where they fail or
  // the held rows changed since (a source released or held again changes a
  // row from identity to a node's, or back). Not in a network without load:
  // its tolerance has no flow to be relative to, and only exact steps bring
  // its imbalances down to rounding.
  bool near_last_ = false;
  bool rows_changed_ = false;
  bool own_factor_ = false;  // w_.recent holds a factorization of this solve's
};

// Tree flows from the loads that are still supplied: a node cut off takes
// nothing, and a tree beyond a section out of service is cut off whole.
void Newton::fold_loads() {
  load_.assign(m_.nodes, 0.0);
  supplied_load_ = 0;
  for (int i = 0; i < m_.nodes; ++i)
    if (!m_.cut_off[i]) load_[i] = m_.load[i], supplied_load_ += m_.load[i];
  fixed_flow_.assign(m_.node1.size(), 0.0);
  for (auto [i, j] : w_.peeled) {
    const int other = m_.node1[j] == i ? m_.node2[j] : m_.node1[j];
    fixed_flow_[j] = m_.node2[j] == i ? load_[i] : -load_[i];
    load_[other] += load_[i];
  }
}

// Cold: every free node at the highest source's head, so no section carries
// flow. The first step then uses, instead of the slopes at zero flow
// (laminar, far too conductive for the real flows), each section's secant
// conductance at a flow of 5 m/s in it: a linear network whose solution is
// already near the real one, and the line search scales it. Warm: the heads
// given, and a non-return source that was closed there starts closed.
void Newton::start_heads(const std::vector<double>* start) {
  head_.assign(m_.nodes, Wide{});
  held_.assign(w_.rows, false);
  double top = -INFINITY;
  for (int i = 0; i < m_.nodes; ++i)
    if (m_.fixed[i]) top = std::max(top, m_.fixed_head[i]);
  for (int i = 0; i < m_.nodes; ++i) {
    double h = start && std::isfinite((*start)[i]) ? (*start)[i] : top;
    const bool hold = m_.fixed[i] && !(bounded(i) && start && h > m_.fixed_head[i]);
    if (hold) h = m_.fixed_head[i];
    head_[i] = {h, 0};
    if (w_.row[i] >= 0) held_[w_.row[i]] = hold || m_.cut_off[i];
  }
  first_slope_.assign(m_.node1.size(), 0.0);
  if (start) return;
  for (int j : w_.core) {
    const double q = m_.laws[j].flow_at_speed(5.0);
    first_slope_[j] = q / m_.laws[j].drop(q);
  }
}

// Heads along the folded trees from the rest outwards, by the law's drops.
void Newton::finish(Solution& out) {
  out.drop = now_.drop;
  out.flow = now_.flow;
  out.held = now_.held;
  const Wide none{std::numeric_limits<double>::quiet_NaN(), 0};
  for (std::size_t q = w_.peeled.size(); q-- > 0;) {
    auto [i, j] = w_.peeled[q];
    const int other = m_.node1[j] == i ? m_.node2[j] : m_.node1[j];
    const double d = m_.cut_off[i] ? 0 : m_.laws[j].drop(fixed_flow_[j]);
    head_[i] = m_.cut_off[i] ? none : add(head_[other], m_.node1[j] == i ? d : -d);
    out.drop[j] = d;
    out.flow[j] = fixed_flow_[j];
    out.held[j] = false;
  }
  std::vector<double> residual(m_.load.size());
  for (int i = 0; i < m_.nodes; ++i) residual[i] = m_.cut_off[i] ? 0 : -m_.load[i];
  for (std::size_t j = 0; j < out.flow.size(); ++j) {
    residual[m_.node1[j]] -= out.flow[j];
    residual[m_.node2[j]] += out.flow[j];
  }
  out.closed.assign(m_.nodes, false);
  out.max_imbalance = 0;
  for (int i = 0; i < m_.nodes; ++i) {
    const bool holding = m_.fixed[i] && w_.row[i] >= 0 && held_[w_.row[i]];
    out.closed[i] = bounded(i) && !holding;
    if (!holding) out.max_imbalance = std::max(out.max_imbalance, std::abs(residual[i]));
    if (m_.cut_off[i]) head_[i] = none;
  }
  out.head.resize(m_.nodes);
  for (int i = 0; i < m_.nodes; ++i) out.head[i] = head_[i].hi + head_[i].lo;
}

// Cold start: the iterations of the global gradient method, the flows carried
// beside the heads. Each section's law is linearised at its carried flow,
// where its conductance is bounded (laminar at rest), instead of at the flow
// the heads' drop gives, whose slope a small drop makes huge: so the first
// iterations, far from the answer, move the heads by whole steps where the
// nodal steps would be cut short by the line search. The system has the
// nodal one's pattern. The first iteration is the linear network of the
// 5 m/s secants; the iterations stop once the flows change by less than
// kCarriedChange of the load, or when they change more than the iteration
// before (a flow hopping across a step of λ), and the nodal iterations take
// over from those heads: they alone decide convergence. Where a system cannot
// be factorized or the flows run off, they start cold as without this guess.
int Newton::carry_flows() {
  const std::size_t s = m_.node1.size();
  std::vector<double> q(s, 0.0), g(s, 0.0), p(s, 0.0), step;
  std::vector<double>& residual = trial_.residual;
  const double scale = scale_flow(now_);
  const std::vector<Wide> cold = head_;  // restored where no first guess is to be had
  double before = INFINITY;
  int k = 0;
  while (k < std::min(kCarriedIterations, o_.max_iterations)) {
    for (int i = 0; i < m_.nodes; ++i) residual[i] = -load_[i];
    for (int j : w_.core) {
      const int a = m_.node1[j], b = m_.node2[j];
      if (m_.section_out[j] || m_.cut_off[a]) {
        g[j] = p[j] = 0;
        continue;
      }
      const double d = difference(head_[a], head_[b]);
      if (k == 0) {
        g[j] = first_slope_[j], p[j] = g[j] * d;  // the secant's flow: nonzero beside a lower source
      } else {
        if (before < kHoldNear && m_.laws[j].within_step(d)) {
          const SectionLaw::Flow f = m_.laws[j].flow(d, q[j]);
          g[j] = f.slope, p[j] = f.flow;
        } else {
          const SectionLaw::Tangent t = m_.laws[j].tangent(q[j]);
          g[j] = t.slope;
          p[j] = q[j] + t.slope * (d - t.drop);
        }
      }
      residual[a] -= p[j];
      residual[b] += p[j];
    }
    fill_system(g);
    rhs_.assign(w_.rows, 0.0);
    for (int i = 0; i < m_.nodes; ++i)
      if (free_node(i)) rhs_[w_.row[i]] = residual[i];
    step.resize(w_.rows);
    if (!w_.solver->factorize(w_.values)) {
      head_ = cold;
      return 0;
    }
    w_.solver->solve(rhs_, step);
    finish_step(step);
    ++k;
    for (int i = 0; i < m_.nodes; ++i)
      if (free_node(i)) head_[i] = add(head_[i], step[w_.row[i]]);
    double change = 0;
    for (int j : w_.core) {
      const double next = p[j] + g[j] * (step[w_.row[m_.node1[j]]] - step[w_.row[m_.node2[j]]]);
      change = std::max(change, std::abs(next - q[j]));
      q[j] = next;
    }
    change /= scale;
    if (!std::isfinite(change)) {
      head_ = cold;
      return 0;
    }
    if (change < kCarriedChange || (k > 1 && change > before)) break;
    before = change;
  }
  for (int j : w_.core) now_.flow[j] = q[j];
  return k;
}

void Newton::evaluate(const std::vector<double>* step, double alpha, State& st) const {
  for (int i = 0; i < m_.nodes; ++i) st.residual[i] = -load_[i];
  for (int j : w_.core) {
    const int a = m_.node1[j], b = m_.node2[j];
    if (m_.section_out[j] || m_.cut_off[a]) {
      st.drop[j] = st.flow[j] = st.slope[j] = 0;
      st.held[j] = false;
      continue;
    }
    double d = difference(head_[a], head_[b]);
    if (step) d += alpha * ((*step)[w_.row[a]] - (*step)[w_.row[b]]);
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
    if (free_node(i)) st.max_imbalance = std::max(st.max_imbalance, std::abs(st.residual[i]));
}

// The co-content's slope along the step: −Σ residual · step (held rows do
// not move).
double Newton::slope_along(const State& st, const std::vector<double>& step) const {
  double s = 0;
  for (int i = 0; i < m_.nodes; ++i)
    if (free_node(i)) s -= st.residual[i] * step[w_.row[i]];
  return s;
}

// A held non-return source whose node would have to take gas (its multiplier,
// the flow it gives, below zero) is released: its node becomes free. The held
// source giving the most is never released.
bool Newton::release_sources(double tolerance) {
  int anchor = -1;
  for (int i = 0; i < m_.nodes; ++i)
    if (m_.fixed[i] && !free_node(i) && (anchor < 0 || now_.residual[i] < now_.residual[anchor])) anchor = i;
  bool released = false;
  for (int i = 0; i < m_.nodes; ++i)
    if (i != anchor && bounded(i) && !free_node(i) && now_.residual[i] > tolerance) {
      held_[w_.row[i]] = false;
      released = true;
    }
  return released;
}

// Newton's matrix for the slopes given. Held rows are identity rows of the
// same pattern: their step is zero and the other rows see them as fixed heads.
void Newton::fill_system(const std::vector<double>& slope) {
  std::fill(w_.values.begin(), w_.values.end(), 0.0);
  for (int j : w_.core) {
    const int a = w_.row[m_.node1[j]], b = w_.row[m_.node2[j]];
    const double c = slope[j];
    const bool fa = !held_[a], fb = !held_[b];
    if (fa) w_.values[a] += c;
    if (fb) w_.values[b] += c;
    if (fa && fb) w_.values[w_.offdiag[j]] -= c;
  }
  for (int r = 0; r < w_.rows; ++r)
    if (held_[r]) w_.values[r] = 1;
}

// The step: through the reference factorization while it serves, else (after
// the carried flows) through the last factorization made while it serves,
// else by a factorization of this matrix.
bool Newton::newton_step(const std::vector<double>& slope, std::vector<double>& step) {
  fill_system(slope);
  rhs_.assign(w_.rows, 0.0);
  for (int i = 0; i < m_.nodes; ++i)
    if (free_node(i)) rhs_[w_.row[i]] = now_.residual[i];
  step.resize(w_.rows);
  if (w_.reference && near_reference_ && near(*w_.reference, step)) return finish_step(step);
  near_reference_ = false;  // once too far from the reference, the rest of the solve is too
  // Near a kept reference the case's own last factorization serves its later
  // steps the same way: they change its slopes less than the first ones did.
  if (w_.reference && own_factor_ && near(*w_.recent, step)) return finish_step(step);
  if (near_last_ && !rows_changed_ && !w_.reference &&
      solve_near(*w_.solver, w_.pattern, w_.values, rhs_, step, kNearTolerance, kNearIterations))
    return finish_step(step);
  rows_changed_ = false;
  SymmetricSolver& solver = w_.reference ? static_cast<SymmetricSolver&>(*w_.recent) : *w_.solver;
  if (!solver.factorize(w_.values)) return false;
  own_factor_ = w_.reference != nullptr;
  solver.solve(rhs_, step);
  return finish_step(step);
}

bool Newton::near(UpdatedFactor& factor, std::vector<double>& step) {
  return factor.update(w_.values) &&
         solve_near(factor, w_.pattern, w_.values, rhs_, step, kNearTolerance, kNearIterations);
}

bool Newton::finish_step(std::vector<double>& step) const {
  for (int r = 0; r < w_.rows; ++r)
    if (held_[r]) step[r] = 0;
  return true;
}

// A released source's node may not fall below its source's head: its part of
// the step is cut to reach that head at the full step, so that every point of
// the step stays feasible while the other nodes move on. `reaching` names the
// nodes cut so.
void Newton::cut_at_bounds(std::vector<double>& step, std::vector<int>& reaching) const {
  reaching.clear();
  for (int i = 0; i < m_.nodes; ++i) {
    if (!bounded(i) || !free_node(i)) continue;
    const double room = std::max(0.0, difference(head_[i], Wide{m_.fixed_head[i], 0}));
    double& s = step[w_.row[i]];
    if (s < -room) s = -room, reaching.push_back(i);
  }
}

// The system at the solved state, factorized apart from the working one.
void Newton::make_reference() {
  fill_system(now_.slope);
  auto reference = std::make_unique<UpdatedFactor>(make_solver(w_.kind));
  reference->analyze(w_.pattern);
  if (reference->factorize(w_.values)) {
    w_.reference = std::move(reference);
    // The working solver, analyzed already, is the one the cases factorize
    // their own matrices with from now on.
    w_.recent = std::make_unique<UpdatedFactor>(std::move(w_.solver));
    w_.recent->adopt(w_.pattern);
  }
  w_.make_reference = false;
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

// The flow the tolerances are relative to: the supplied load, or without load
// the largest flow, but never below 10⁻⁹ m³/h: a network at rest (no load, its
// lower sources closed) has no flow to be relative to, and rounding leaves
// imbalances of 10⁻³⁰⁰ there.
double Newton::scale_flow(const State& st) const {
  double q = supplied_load_;
  if (q > 0) return q;
  for (int j : w_.core) q = std::max(q, std::abs(st.flow[j]));
  for (double f : fixed_flow_) q = std::max(q, std::abs(f));
  return std::max(q, kLeastFlowScale);
}

// No iteration was needed: either nothing is left once the trees are folded,
// or every section left joins two sources that hold their heads.
Direct Newton::direct() const {
  for (int j : w_.core)
    if (!m_.section_out[j] && !m_.cut_off[m_.node1[j]]) return Direct::between_sources;
  return Direct::no_loops;
}

Solution Newton::run(const std::vector<double>* start) {
  fold_loads();
  start_heads(start);
  evaluate(nullptr, 0, now_);
  int carried = 0;
  // Cold and with a free node: warm starts are near their answer already, and
  // a network whose every pressure is known needs no iteration at all.
  const bool carry = !start && std::find(held_.begin(), held_.end(), false) != held_.end();
  if (carry) {
    carried = carry_flows();
    evaluate(nullptr, 0, now_);
    near_last_ = carried > 0 && supplied_load_ > 0;
  }
  Solution out;
  std::vector<double> step;
  std::vector<int> reaching;
  double head_top = -INFINITY;
  for (int i = 0; i < m_.nodes; ++i)
    if (m_.fixed[i]) head_top = std::max(head_top, m_.fixed_head[i]);
  double last = INFINITY;
  for (int it = carried;; ++it) {
    // The held set's own problem solved: where a held source would take gas
    // it is released and the iteration goes on; else this is the answer. A
    // multiplier is only trusted at a solved state: released earlier, on an
    // unsolved iterate's word, sources were seen to cycle on and off their
    // bounds. At a solved state the released node's step points up (the
    // system's inverse has no negative entry), and the source that gives the
    // most stays held, so the heads never lose their anchor.
    const double tolerance = o_.imbalance_tolerance * scale_flow(now_);
    const bool any_free = std::find(held_.begin(), held_.end(), false) != held_.end();
    if (now_.max_imbalance <= tolerance && (last <= o_.step_tolerance || !any_free)) {
      if (!release_sources(tolerance)) {
        out.converged = true;
        if (it == 0) out.direct = direct();
      } else {
        evaluate(nullptr, 0, now_);
        last = INFINITY;
        rows_changed_ = true;
      }
    }
    if (out.converged || it == o_.max_iterations) {
      out.iterations = it;
      break;
    }
    if (!newton_step(it == 0 && !start ? first_slope_ : now_.slope, step)) {
      out.singular = true;
      out.iterations = it;
      break;
    }
    cut_at_bounds(step, reaching);
    const double s0 = slope_along(now_, step);
    const double alpha = line_search(step, s0);
    double head_low = head_top, moved = 0;
    for (int i = 0; i < m_.nodes; ++i)
      if (free_node(i)) {
        const double d = alpha * step[w_.row[i]];
        head_[i] = add(head_[i], d);
        moved = std::max(moved, std::abs(d));
        head_low = std::min(head_low, head_[i].hi);
      }
    // The nodes the cut step brought to their source's head are held there
    // again: the state is re-evaluated with them exactly at it.
    bool clamped = false;
    if (alpha == 1.0)
      for (int i : reaching) head_[i] = {m_.fixed_head[i], 0}, held_[w_.row[i]] = true, clamped = true;
    double flow_moved = 0;
    for (int j : w_.core) flow_moved = std::max(flow_moved, std::abs(trial_.flow[j] - now_.flow[j]));
    std::swap(now_, trial_);
    if (clamped) evaluate(nullptr, 0, now_), rows_changed_ = true;
    // Relative to the heads' spread and to the flows' scale; a zero change
    // of either counts as converged. The spread vanishes in a network coming
    // to rest (its lower sources closed): then 10⁻¹² of the absolute head.
    const double spread = std::max(head_top - head_low, 1e-12 * (head_top - lowest_head(m_.category)));
    const double h_rel = moved == 0 ? 0 : moved / std::max(spread, 1e-300);
    const double qs = scale_flow(now_);
    const double q_rel = flow_moved == 0 ? 0 : flow_moved / std::max(qs, 1e-300);
    last = clamped ? INFINITY : std::max(h_rel, q_rel);
  }
  out.last_step = last == INFINITY ? 0 : last;
  if (out.converged && w_.make_reference) make_reference();
  finish(out);
  return out;
}

// Trees hanging off the network without a source carry their loads: their
// flows are known before any iteration and only the rest is solved. A source's
// node is never folded, in service or not.
void fold(const Model& m, Workspace& w) {
  const std::size_t s = m.node1.size();
  w.peeled_section.assign(s, false);
  std::vector<int> degree(m.nodes), queue;
  for (int i = 0; i < m.nodes; ++i) {
    degree[i] = m.first[i + 1] - m.first[i];
    if (degree[i] == 1 && !m.source_node[i]) queue.push_back(i);
  }
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const int i = queue[q];
    int j = -1;
    for (int k = m.first[i]; k < m.first[i + 1] && j < 0; ++k)
      if (!w.peeled_section[m.adjacency[k]]) j = m.adjacency[k];
    const int other = m.node1[j] == i ? m.node2[j] : m.node1[j];
    w.peeled_section[j] = true;
    w.peeled.emplace_back(i, j);
    if (--degree[other] == 1 && !m.source_node[other]) queue.push_back(other);
  }
  for (std::size_t j = 0; j < s; ++j)
    if (!w.peeled_section[j]) w.core.push_back(static_cast<int>(j));
}

}  // namespace

// Diagonal entries first (one per row), then one per section left after the
// trees are folded; parallel sections repeat their entry and are summed.
Workspace::Workspace(const Model& m, LinearSolver linear) {
  fold(m, *this);
  std::vector<bool> folded(m.nodes, false);
  for (auto [i, j] : peeled) folded[i] = true;
  row.assign(m.nodes, -1);
  for (int i = 0; i < m.nodes; ++i)
    if (!folded[i]) row[i] = rows++;
  Pattern& p = pattern;
  p.size = rows;
  for (int r = 0; r < rows; ++r) p.entries.emplace_back(r, r);
  offdiag.assign(m.node1.size(), -1);
  for (int j : core) {
    const int a = row[m.node1[j]], b = row[m.node2[j]];
    offdiag[j] = static_cast<int>(p.entries.size());
    p.entries.emplace_back(std::max(a, b), std::min(a, b));
  }
  values.resize(p.entries.size());
  kind = linear;
  solver = make_solver(linear);
  solver->analyze(p);
}

Solution solve(Workspace& w, const Model& model, const Options& options, const std::vector<double>* start) {
  return Newton(w, model, options).run(start);
}

Solution solve(const Model& model, const Options& options, const std::vector<double>* start) {
  Workspace w(model, options.linear);
  return solve(w, model, options, start);
}

}  // namespace gascalc
