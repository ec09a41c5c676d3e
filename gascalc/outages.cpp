#include "gascalc/outages.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "gascalc/calculate.hpp"
#include "gascalc/model.hpp"
#include "gascalc/newton.hpp"
#include "gascalc/parallel.hpp"
#include "gascalc/text.hpp"

namespace gascalc {
namespace {

long long ll(std::int64_t v) { return static_cast<long long>(v); }

// What one solved case does to the nodes, from its heads alone.
void consequences(const Network& net, const Model& m, const Solution& s, OutageCase& c) {
  const double floor = head_of_pressure(m.category, 0);
  const double min_head = net.min_pressure_kpa ? head_of_pressure(m.category, *net.min_pressure_kpa) : floor;
  double low = INFINITY;
  c.lowest_pressure_kpa = NAN;
  for (int i = 0; i < m.nodes; ++i) {
    if (m.cut_off[i]) {
      ++c.nodes_cut_off;
      c.load_cut_off_m3_h += m.load[i];
      continue;
    }
    const double h = s.head[i];
    if (h < floor) c.deliverable = false;
    if (h < min_head) ++c.nodes_below_min, c.load_below_min_m3_h += m.load[i];
    if (h < low) low = h, c.lowest_node = net.nodes[i].id;
  }
  if (std::isfinite(low))
    c.lowest_pressure_kpa = low < lowest_head(m.category) ? -101.325 : pressure_of_head(m.category, low);
}

// What each section's outage cuts off, from one depth-first pass over the
// base state's in-service sections with every in-service source joined to one
// root: a section cuts nodes off exactly when it is a bridge of that graph, and
// then it cuts off the subtree below it, a run of the pass's preorder. So a
// case marks its cut-off nodes in the time of their count, not of the network.
// Nodes the base state already cuts off are reached by no pass and stay so.
struct Bridges {
  std::vector<int> order;  // the nodes reached, in preorder
  std::vector<int> first;  // per section: where its cut-off run starts in `order`; −1: it cuts nothing off
  std::vector<int> count;  // per section: the run's length

  explicit Bridges(const Model& m);
};

Bridges::Bridges(const Model& m) : first(m.node1.size(), -1), count(m.node1.size(), 0) {
  const int root = m.nodes;  // stands for the in-service sources together
  std::vector<int> tin(m.nodes + 1, -1), low(m.nodes + 1), size(m.nodes + 1, 1);
  struct Frame {
    int node, via, next;  // via: the section it was reached by (−1: from the root); next: its next adjacency
  };
  std::vector<Frame> stack;
  std::vector<int> sources;
  for (int i = 0; i < m.nodes; ++i)
    if (m.fixed[i]) sources.push_back(i);
  int clock = 0;
  tin[root] = low[root] = clock++;
  for (int s : sources) {
    if (tin[s] >= 0) continue;
    stack.push_back({s, -1, m.first[s]});
    tin[s] = clock++;
    low[s] = tin[root];
    order.push_back(s);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < m.first[f.node + 1]) {
        const int j = m.adjacency[f.next++];
        if (j == f.via || m.section_out[j]) continue;
        const int other = m.node1[j] == f.node ? m.node2[j] : m.node1[j];
        if (tin[other] >= 0) {
          low[f.node] = std::min(low[f.node], tin[other]);
          continue;
        }
        // A source's node is joined to the root: nothing below it is cut off
        // through it.
        tin[other] = clock++;
        low[other] = m.fixed[other] ? tin[root] : tin[other];
        order.push_back(other);
        stack.push_back({other, j, m.first[other]});
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      if (stack.empty()) continue;  // the source the pass started from, below the root
      const int parent = stack.back().node;
      low[parent] = std::min(low[parent], low[done.node]);
      size[parent] += size[done.node];
      if (low[done.node] > tin[parent]) {
        first[done.via] = tin[done.node] - 1;  // preorder numbers start after the root's
        count[done.via] = size[done.node];
      }
    }
  }
}

// One worker's copy of the model and its analysed workspace for all of its
// cases; a case takes its section out, solves, and puts it back.
// Before its first case the worker solves the base state again from its own
// heads (no iteration) to keep the system there factorized: every case
// starts there, and its steps are mostly solved with that factorization.
struct Worker {
  Model m;
  Workspace w;
  Worker(const Model& base, const Options& options, const std::vector<double>& start)
      : m(base), w(m, options.linear) {
    w.keep_reference();
    solve(w, m, options, &start);
  }
};

// Marks (or unmarks) the nodes section j's outage cuts off.
void mark_cut_by(const Bridges& b, int j, bool cut, Model& m) {
  for (int k = b.first[j]; k >= 0 && k < b.first[j] + b.count[j]; ++k) m.cut_off[b.order[k]] = cut;
}

void one_case(const Network& net, const OutageRun& run, const std::vector<double>& start, const Bridges& bridges,
              int j, Worker& wk, OutageCase& c) {
  Model& m = wk.m;
  c.section = net.sections[static_cast<std::size_t>(j)].id;
  m.section_out[j] = true;
  mark_cut_by(bridges, j, true, m);
  const Solution s = solve(wk.w, m, run.options, &start);
  c.iterations = s.iterations;
  c.solved = s.converged && !s.singular;
  if (c.solved)
    consequences(net, m, s, c);
  else
    c.error = text("Отключение участка %lld: расчёт не сошёлся за %d итераций", ll(c.section), s.iterations);
  m.section_out[j] = false;
  mark_cut_by(bridges, j, false, m);
}

std::vector<int> chosen(const Network& net, const OutageRun& run, std::vector<Message>& errors) {
  return section_indices(net, run.sections, true, [&errors](std::int64_t id) {
    errors.push_back(
        {Problem::unknown_outage, Subject::section, id, 0, text("Отключение: участка %lld нет в сети", ll(id))});
  });
}

}  // namespace

void rank_outages(std::vector<OutageCase>& cases) {
  const auto key = [](const OutageCase& c) {
    const double affected = c.load_cut_off_m3_h + c.load_below_min_m3_h;
    const double lowest = std::isnan(c.lowest_pressure_kpa) ? -INFINITY : c.lowest_pressure_kpa;
    return std::make_tuple(c.solved, c.deliverable, -affected, -(c.nodes_cut_off + c.nodes_below_min), lowest,
                           c.section);
  };
  std::stable_sort(cases.begin(), cases.end(), [&](const OutageCase& a, const OutageCase& b) { return key(a) < key(b); });
}

OutageStudy outage_of_each_section(const Network& net, const OutageRun& run) {
  OutageStudy study;
  const Outcome base = calculate(net, run.options);
  study.base = base.summary;
  study.errors = base.errors;
  const std::vector<int> which = chosen(net, run, study.errors);
  if (!study.errors.empty()) return study;
  Model m;
  build_model(net, m);
  mark_cut_off(m);
  std::vector<double> start(net.nodes.size());
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = head_of_pressure(m.category, base.nodes[i].pressure_kpa);
  const Bridges bridges(m);
  study.cases.resize(which.size());
  WorkerPool pool(thread_count(run.jobs, which.size()));
  std::vector<std::unique_ptr<Worker>> workers(pool.size());
  std::mutex lock;
  std::size_t done = 0;
  pool.run(which.size(), [&](std::size_t t, std::size_t k) {
    if (!workers[t]) workers[t] = std::make_unique<Worker>(m, run.options, start);
    one_case(net, run, start, bridges, which[k], *workers[t], study.cases[k]);
    if (run.progress) {
      const std::lock_guard<std::mutex> guard(lock);
      run.progress(++done, which.size());
    }
  });
  rank_outages(study.cases);
  study.ok = true;
  return study;
}

}  // namespace gascalc
