#include "gascalc/sizing.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <queue>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "gascalc/calculate.hpp"
#include "gascalc/model.hpp"
#include "gascalc/newton.hpp"
#include "gascalc/parallel.hpp"
#include "gascalc/text.hpp"

namespace gascalc {
namespace {

long long ll(std::int64_t v) { return static_cast<long long>(v); }

// A state's heads must clear the minimum by this share of the pressure budget
// (source head − minimum head): the warm-started solves of the search and the
// cold one of the final state agree to far better than that, so a choice the
// search found feasible stays so when it is calculated afresh.
constexpr double kSafety = 1e-7;
// The pair pass tries every pair up to this many sized sections, and above it
// only the pairs of sections that meet at a node.
constexpr std::size_t kAllPairsUpTo = 40;
// Above this many sized sections the greedy starts from the groups' descent
// (descend_together), and the pair pass runs once: on a district of a
// thousand sections either alone took longer than the sizing may.
constexpr std::size_t kGroupsAbove = 64;
// The combinations of a small sizing are searched in full after the descent,
// cheapest first, so that the choice is the optimum where loops make the
// descent stop short of it: while every combination is at most this many,
// and their count times the network's sections (the work of a solve) at
// most kExactWork (a few seconds).
constexpr double kExactCombinations = 1 << 16;
constexpr double kExactWork = 5e6;
// Candidates evaluated together, whatever the count of threads: the choice
// depends on the batches, and must not depend on the machine.
constexpr std::size_t kBatch = 8;

// The catalogue as steps of rising cost: a type that costs no less than
// another at least as wide and no rougher is never the better choice, and of
// types at one cost only the first (the widest, then the smoothest) is kept.
struct Ladder {
  std::vector<PipeType> types;
  std::vector<double> cost;  // per metre
  bool by_cost = false;
};

std::vector<Message> make_ladder(const std::vector<PipeType>& catalogue, Ladder& ladder) {
  std::vector<Message> errors;
  if (catalogue.empty())
    errors.push_back({Problem::bad_catalogue, Subject::network, 0, 0,
                      "Подбор диаметров: не задано ни одного типа трубы, из которых выбирать"});
  std::unordered_set<std::int64_t> seen;
  std::size_t with_cost = 0;
  for (const PipeType& t : catalogue) {
    if (!seen.insert(t.id).second)
      errors.push_back({Problem::bad_catalogue, Subject::network, t.id, 0,
                        text("Подбор диаметров: тип трубы %lld задан дважды", ll(t.id))});
    if (!(std::isfinite(t.inner_diameter_cm) && t.inner_diameter_cm > 0) ||
        !(std::isfinite(t.roughness_cm) && t.roughness_cm >= 0))
      errors.push_back({Problem::bad_catalogue, Subject::network, t.id, 0,
                        text("Подбор диаметров: у типа трубы %lld внутренний диаметр должен быть больше нуля, "
                             "а шероховатость не меньше нуля", ll(t.id))});
    if (t.cost_per_m) {
      ++with_cost;
      if (!(std::isfinite(*t.cost_per_m) && *t.cost_per_m > 0))
        errors.push_back({Problem::bad_catalogue, Subject::network, t.id, *t.cost_per_m,
                          text("Подбор диаметров: стоимость метра трубы типа %lld должна быть больше нуля", ll(t.id))});
    }
  }
  if (with_cost != 0 && with_cost != catalogue.size())
    errors.push_back({Problem::bad_catalogue, Subject::network, 0, 0,
                      "Подбор диаметров: стоимость метра задана не для всех типов труб; задайте её для всех или "
                      "ни для одного (тогда выбор идёт по внутреннему диаметру)"});
  if (!errors.empty()) return errors;
  ladder.by_cost = with_cost != 0;
  const auto cost = [&](const PipeType& t) { return ladder.by_cost ? *t.cost_per_m : t.inner_diameter_cm; };
  std::vector<PipeType> sorted = catalogue;
  std::sort(sorted.begin(), sorted.end(), [&](const PipeType& a, const PipeType& b) {
    return std::make_tuple(cost(a), -a.inner_diameter_cm, a.roughness_cm, a.id) <
           std::make_tuple(cost(b), -b.inner_diameter_cm, b.roughness_cm, b.id);
  });
  for (const PipeType& t : sorted) {
    const bool dominated = std::any_of(ladder.types.begin(), ladder.types.end(), [&](const PipeType& k) {
      return cost(k) == cost(t) ||
             (k.inner_diameter_cm >= t.inner_diameter_cm && k.roughness_cm <= t.roughness_cm);
    });
    if (dominated) continue;
    ladder.types.push_back(t);
    ladder.cost.push_back(cost(t));
  }
  return errors;
}

// What a state must keep: heads at or above the minimum's, the velocity of
// the sections under the rule within the limit. The margin is the smallest
// slack, each as a share of its budget, so that pressure and velocity weigh
// alike.
struct Rule {
  double min_head = 0, budget = 1;
  double velocity_limit = 0;
  std::vector<bool> velocity_rule;   // per section
};

struct Verdict {
  bool feasible = false;
  double margin = -INFINITY;
  double fall = 0;   // the largest fall of a node's head from the current state's, as a share of the budget
};

// A move: sized sections (by their index among the sized) to new levels.
struct Move {
  std::vector<std::pair<int, int>> to;  // (sized section, level)
};

// The level a move gives a sized section: its own, or the current one.
int level_in(const Move& m, int k, const std::vector<int>& level) {
  for (auto [mk, ml] : m.to)
    if (mk == k) return ml;
  return level[static_cast<std::size_t>(k)];
}

struct Trial {
  Verdict verdict;
  std::vector<double> head, flow;
};

// The trees the solver folds: a section on one carries the load behind it
// whatever its pipe, so a new type only moves the heads beyond it, all by the
// change of its drop. Such a move is evaluated without a solve; it gives
// what the solve would (the solver walks the same heads out along its trees).
struct Trees {
  std::vector<int> outer;                              // per section on a tree: its node away from the rest; else −1
  std::vector<std::vector<std::pair<int, int>>> hang;  // per node: (node, section) of the trees hanging off it

  Trees(const Model& m, const Workspace& w) : outer(m.node1.size(), -1), hang(static_cast<std::size_t>(m.nodes)) {
    for (auto [i, j] : w.peeled) {
      outer[static_cast<std::size_t>(j)] = i;
      const int other = m.node1[static_cast<std::size_t>(j)] == i ? m.node2[static_cast<std::size_t>(j)]
                                                                  : m.node1[static_cast<std::size_t>(j)];
      hang[static_cast<std::size_t>(other)].emplace_back(i, j);
    }
  }
};

// Everything one search holds: the network, its sized sections and their
// levels, the current solved state.
struct Search {
  const Network& net;
  const SizingRun& run;
  Ladder ladder;
  Rule rule;
  std::vector<int> sized;           // section indices
  std::vector<int> level;           // per sized section, into the ladder
  std::vector<double> head, flow;   // the current state's
  const Trees* trees = nullptr;
  std::atomic<int> solves{0};
};

SectionLaw law_of(const Network& net, const Section& s, const PipeType& t) {
  return SectionLaw(net.category, net.gas, s.length_m * (1 + net.local_loss_percent / 100), t.inner_diameter_cm,
                    t.roughness_cm);
}

double length_of(const Search& se, int k) {
  return se.net.sections[static_cast<std::size_t>(se.sized[static_cast<std::size_t>(k)])].length_m;
}

double cost_at(const Search& se, int k, int level) { return se.ladder.cost[static_cast<std::size_t>(level)] * length_of(se, k); }

// One thread's copy of the model and its analysed workspace; the laws of the
// sized sections follow the levels it is asked to evaluate.
class Evaluator {
 public:
  Evaluator(Search& se, const Model& base)
      : se_(se), m_(base), w_(m_, se.run.options.linear), in_model_(se.sized.size(), -1) {
    for (std::size_t k = 0; k < se.sized.size(); ++k) sized_index_.emplace(se.sized[k], static_cast<int>(k));
  }

  Trial evaluate(const Move& move) {
    const bool on_trees = !move.to.empty() && std::all_of(move.to.begin(), move.to.end(), [&](auto& e) {
      return se_.trees->outer[static_cast<std::size_t>(se_.sized[static_cast<std::size_t>(e.first)])] >= 0;
    });
    if (on_trees) return along_trees(move);
    for (std::size_t k = 0; k < se_.sized.size(); ++k) set(k, se_.level[k]);
    for (auto [k, level] : move.to) set(static_cast<std::size_t>(k), level);
    const Solution s = solve(w_, m_, se_.run.options, se_.head.empty() ? nullptr : &se_.head);
    se_.solves.fetch_add(1);
    Trial t;
    if (s.converged && !s.singular) t.verdict = judge(s.head, s.flow);
    t.head = s.head;
    t.flow = s.flow;
    return t;
  }

 private:
  void set(std::size_t k, int level) {
    if (in_model_[k] == level) return;
    const int j = se_.sized[k];
    m_.laws[static_cast<std::size_t>(j)] =
        law_of(se_.net, se_.net.sections[static_cast<std::size_t>(j)], se_.ladder.types[static_cast<std::size_t>(level)]);
    diameter_[j] = se_.ladder.types[static_cast<std::size_t>(level)].inner_diameter_cm;
    in_model_[k] = level;
  }

  // A sized section's inner diameter at `level`, else the network's.
  double diameter_at(int j, int k, int level) const {
    return k >= 0 ? se_.ladder.types[static_cast<std::size_t>(level)].inner_diameter_cm
                  : se_.net.sections[static_cast<std::size_t>(j)].inner_diameter_cm;
  }

  double velocity_of(int j, double flow, const std::vector<double>& head, double diameter) const {
    const double p1 = pressure_of_head(m_.category, head[static_cast<std::size_t>(m_.node1[static_cast<std::size_t>(j)])]);
    const double p2 = pressure_of_head(m_.category, head[static_cast<std::size_t>(m_.node2[static_cast<std::size_t>(j)])]);
    return velocity_m_s(diameter, flow, p1, p2);
  }

  void judge_node(Verdict& v, std::size_t i, const std::vector<double>& head) const {
    const Rule& r = se_.rule;
    v.margin = std::min(v.margin, (head[i] - r.min_head) / r.budget);
    if (!se_.head.empty()) v.fall = std::max(v.fall, (se_.head[i] - head[i]) / r.budget);
  }

  void judge_section(Verdict& v, int j, double flow, const std::vector<double>& head, double diameter) const {
    const Rule& r = se_.rule;
    if (!r.velocity_rule[static_cast<std::size_t>(j)]) return;
    v.margin = std::min(v.margin, (r.velocity_limit - velocity_of(j, flow, head, diameter)) / r.velocity_limit);
  }

  Verdict judge(const std::vector<double>& head, const std::vector<double>& flow) const {
    Verdict v{true, INFINITY};
    for (std::size_t i = 0; i < head.size(); ++i) judge_node(v, i, head);
    for (std::size_t j = 0; j < se_.net.sections.size(); ++j) {
      const auto it = diameter_.find(static_cast<int>(j));
      judge_section(v, static_cast<int>(j), flow[j], head,
                    it != diameter_.end() ? it->second : se_.net.sections[j].inner_diameter_cm);
    }
    v.feasible = v.margin >= kSafety;
    return v;
  }

  // Sections on trees to new types: the heads beyond each move by the change
  // of its drop at its (fixed) flow; only they and the sections among them
  // are judged again, the rest of the state is the current one, feasible.
  Trial along_trees(const Move& move) {
    Trial t;
    t.head = se_.head;
    t.flow = se_.flow;
    std::vector<int> stack;
    for (auto [k, level] : move.to) {
      const std::size_t j = static_cast<std::size_t>(se_.sized[static_cast<std::size_t>(k)]);
      const double q = se_.flow[j];
      const int from = se_.level[static_cast<std::size_t>(k)];
      const double before = law_of(se_.net, se_.net.sections[j], se_.ladder.types[static_cast<std::size_t>(from)]).drop(q);
      const double after = law_of(se_.net, se_.net.sections[j], se_.ladder.types[static_cast<std::size_t>(level)]).drop(q);
      const int outer = se_.trees->outer[j];
      const double shift = (m_.node1[j] == outer ? 1 : -1) * (after - before);
      for (stack.push_back(outer); !stack.empty();) {
        const int i = stack.back();
        stack.pop_back();
        t.head[static_cast<std::size_t>(i)] += shift;
        for (auto [c, jc] : se_.trees->hang[static_cast<std::size_t>(i)]) stack.push_back(c);
      }
    }
    // Judged with every shift in: the moved sections, the nodes beyond them
    // and the sections among those (their velocities follow the pressure).
    Verdict v{true, INFINITY};
    for (auto [k, level] : move.to) {
      const int j = se_.sized[static_cast<std::size_t>(k)];
      judge_section(v, j, t.flow[static_cast<std::size_t>(j)], t.head, diameter_in(move, j));
      for (stack.push_back(se_.trees->outer[static_cast<std::size_t>(j)]); !stack.empty();) {
        const int i = stack.back();
        stack.pop_back();
        judge_node(v, static_cast<std::size_t>(i), t.head);
        for (auto [c, jc] : se_.trees->hang[static_cast<std::size_t>(i)]) {
          judge_section(v, jc, t.flow[static_cast<std::size_t>(jc)], t.head, diameter_in(move, jc));
          stack.push_back(c);
        }
      }
    }
    v.feasible = v.margin >= kSafety;
    t.verdict = v;
    return t;
  }

  // A section's inner diameter with the move made.
  double diameter_in(const Move& move, int j) const {
    const auto it = sized_index_.find(j);
    return it == sized_index_.end() ? se_.net.sections[static_cast<std::size_t>(j)].inner_diameter_cm
                                    : diameter_at(j, it->second, level_in(move, it->second, se_.level));
  }

  Search& se_;
  Model m_;
  Workspace w_;
  std::vector<int> in_model_;
  std::unordered_map<int, double> diameter_;  // section index → the diameter its law has now
  std::unordered_map<int, int> sized_index_;  // section index → its index among the sized
};

// One evaluator per worker of the pool, each used by its own thread only.
class Pool {
 public:
  Pool(Search& se, const Model& base, std::size_t jobs) : threads_(jobs) {
    for (std::size_t t = 0; t < threads_.size(); ++t) evaluators_.push_back(std::make_unique<Evaluator>(se, base));
  }

  std::vector<Trial> evaluate(const std::vector<Move>& moves) {
    std::vector<Trial> out(moves.size());
    threads_.run(moves.size(), [&](std::size_t t, std::size_t k) { out[k] = evaluators_[t]->evaluate(moves[k]); });
    return out;
  }

 private:
  WorkerPool threads_;
  std::vector<std::unique_ptr<Evaluator>> evaluators_;
};

void accept(Search& se, const Move& m, Trial& t) {
  for (auto [k, level] : m.to) se.level[static_cast<std::size_t>(k)] = level;
  se.head = std::move(t.head);
  se.flow = std::move(t.flow);
}

std::size_t steps_left(const Search& se) {
  std::size_t n = 0;
  for (int l : se.level) n += static_cast<std::size_t>(l);
  return n;
}

// The greedy descent, lazily: each candidate keeps the score it had when it
// was last evaluated, and only the best are evaluated again on the current
// state (a batch of kBatch); the best of them is taken when its
// score is of the current state. A step that leaves the state infeasible is
// dropped until the improvement pass tries it again.
void descend(Search& se, Pool& pool, std::size_t total) {
  struct Entry {
    double score;
    double saving;
    int k;
    std::uint64_t stamp;
  };
  const auto worse = [](const Entry& a, const Entry& b) {
    return std::make_tuple(a.score, -a.saving, a.k) > std::make_tuple(b.score, -b.saving, b.k);
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(worse)> queue(worse);
  std::uint64_t version = 1;
  for (std::size_t k = 0; k < se.sized.size(); ++k)
    if (se.level[k] > 0) queue.push({-INFINITY, 0, static_cast<int>(k), 0});
  std::unordered_map<int, Trial> fresh;  // trials of the current version, by sized section
  while (!queue.empty()) {
    if (queue.top().stamp == version) {
      const int k = queue.top().k;
      queue.pop();
      const Move m{{{k, se.level[static_cast<std::size_t>(k)] - 1}}};
      accept(se, m, fresh.at(k));
      fresh.clear();
      ++version;
      if (se.level[static_cast<std::size_t>(k)] > 0) queue.push({-INFINITY, 0, k, 0});
      if (se.run.progress) se.run.progress(total - steps_left(se), total);
      continue;
    }
    std::vector<Move> moves;
    while (!queue.empty() && queue.top().stamp != version && moves.size() < kBatch) {
      const int k = queue.top().k;
      queue.pop();
      moves.push_back({{{k, se.level[static_cast<std::size_t>(k)] - 1}}});
    }
    std::vector<Trial> trials = pool.evaluate(moves);
    for (std::size_t q = 0; q < moves.size(); ++q) {
      if (!trials[q].verdict.feasible) continue;
      const auto [k, to] = moves[q].to.front();
      const double saving = cost_at(se, k, to + 1) - cost_at(se, k, to);
      const double loss = trials[q].verdict.fall;
      queue.push({loss / saving, saving, k, version});
      fresh[k] = std::move(trials[q]);
    }
  }
}

// The best feasible move of a batch by the cost it saves; false when none is
// feasible.
bool take_best(Search& se, Pool& pool, const std::vector<Move>& moves) {
  if (moves.empty()) return false;
  std::vector<Trial> trials = pool.evaluate(moves);
  const auto saving = [&](const Move& m) {
    double s = 0;
    for (auto [k, level] : m.to) s += cost_at(se, k, se.level[static_cast<std::size_t>(k)]) - cost_at(se, k, level);
    return s;
  };
  int best = -1;
  for (std::size_t q = 0; q < moves.size(); ++q)
    if (trials[q].verdict.feasible && (best < 0 || saving(moves[q]) > saving(moves[static_cast<std::size_t>(best)])))
      best = static_cast<int>(q);
  if (best < 0) return false;
  accept(se, moves[static_cast<std::size_t>(best)], trials[static_cast<std::size_t>(best)]);
  return true;
}

// The pairs the improvement pass tries: every pair of a small set; of a large
// one, the sections that meet at a node.
std::vector<std::pair<int, int>> pairs_to_try(const Search& se) {
  std::vector<std::pair<int, int>> pairs;
  const std::size_t n = se.sized.size();
  if (n <= kAllPairsUpTo) {
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = 0; b < n; ++b)
        if (a != b) pairs.emplace_back(static_cast<int>(a), static_cast<int>(b));
    return pairs;
  }
  std::unordered_map<std::int64_t, std::vector<int>> at_node;
  for (std::size_t k = 0; k < n; ++k) {
    const Section& s = se.net.sections[static_cast<std::size_t>(se.sized[k])];
    at_node[s.node1].push_back(static_cast<int>(k));
    at_node[s.node2].push_back(static_cast<int>(k));
  }
  for (const auto& [node, ks] : at_node)
    for (int a : ks)
      for (int b : ks)
        if (a != b) pairs.emplace_back(a, b);
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

// A group of sized sections a step down at once while that stays feasible;
// where it does not, each half of the group on its own: the descending
// diameters of whole groups, one solve a step, which spares the greedy its
// single steps through the sizes no section of the group needs.
void descend_together(Search& se, Pool& pool, std::span<const int> group, std::size_t total) {
  for (;;) {
    Move m;
    for (int k : group)
      if (se.level[static_cast<std::size_t>(k)] > 0) m.to.emplace_back(k, se.level[static_cast<std::size_t>(k)] - 1);
    if (m.to.empty()) return;
    Trial t = pool.evaluate({m}).front();
    if (!t.verdict.feasible) break;
    accept(se, m, t);
    if (se.run.progress) se.run.progress(total - steps_left(se), total);
  }
  if (group.size() < 2) return;
  descend_together(se, pool, group.first(group.size() / 2), total);
  descend_together(se, pool, group.subspan(group.size() / 2), total);
}

// The single steps again (the greedy dropped the steps that were infeasible
// when it met them; the state has changed since); then the pairs, one
// section up a step and another down one where that saves, taken as they are
// found feasible, in batches of kBatch; after a pass that took any,
// both again. Every move taken lowers the cost, so this ends.
void improve(Search& se, Pool& pool, std::size_t total) {
  const std::vector<std::pair<int, int>> pairs = pairs_to_try(se);
  const int top = static_cast<int>(se.ladder.types.size()) - 1;
  for (;;) {
    descend(se, pool, total);
    bool taken = false;
    for (std::size_t p = 0; p < pairs.size();) {
      std::vector<Move> batch;
      for (; p < pairs.size() && batch.size() < kBatch; ++p) {
        const auto [a, b] = pairs[p];
        const int la = se.level[static_cast<std::size_t>(a)], lb = se.level[static_cast<std::size_t>(b)];
        if (la >= top || lb <= 0) continue;
        const double up = cost_at(se, a, la + 1) - cost_at(se, a, la);
        const double down = cost_at(se, b, lb) - cost_at(se, b, lb - 1);
        if (down > up) batch.push_back({{{a, la + 1}, {b, lb - 1}}});
      }
      taken = take_best(se, pool, batch) || taken;
    }
    if (!taken || se.sized.size() > kGroupsAbove) return;
  }
}

// Every combination of levels cheaper than the descent's choice, cheapest
// first, until one is feasible: that one is the optimum (every cheaper one
// was tried and broke the rule). The descent's choice bounds the search, so
// only the combinations below its cost are solved. False where the set is
// too large to search so.
bool search_exactly(Search& se, Pool& pool) {
  const std::size_t n = se.sized.size(), t = se.ladder.types.size();
  const double combinations = std::pow(static_cast<double>(t), static_cast<double>(n));
  if (combinations > kExactCombinations ||
      combinations * static_cast<double>(se.net.sections.size()) > kExactWork)
    return false;
  double now = 0;
  for (std::size_t k = 0; k < n; ++k) now += cost_at(se, static_cast<int>(k), se.level[k]);
  struct Candidate {
    double cost;
    std::vector<int> level;
  };
  std::vector<Candidate> cheaper;
  std::vector<int> level(n, 0);
  for (;;) {
    double cost = 0;
    for (std::size_t k = 0; k < n; ++k) cost += cost_at(se, static_cast<int>(k), level[k]);
    if (cost < now * (1 - 1e-12)) cheaper.push_back({cost, level});
    std::size_t k = 0;
    while (k < n && ++level[k] == static_cast<int>(t)) level[k++] = 0;
    if (k == n) break;
  }
  std::stable_sort(cheaper.begin(), cheaper.end(), [](auto& a, auto& b) { return a.cost < b.cost; });
  for (std::size_t p = 0; p < cheaper.size();) {
    std::vector<Move> batch;
    for (; p < cheaper.size() && batch.size() < kBatch; ++p) {
      Move m;
      for (std::size_t k = 0; k < n; ++k) m.to.emplace_back(static_cast<int>(k), cheaper[p].level[k]);
      batch.push_back(std::move(m));
    }
    std::vector<Trial> trials = pool.evaluate(batch);
    for (std::size_t q = 0; q < batch.size(); ++q)
      if (trials[q].verdict.feasible) {
        accept(se, batch[q], trials[q]);
        return true;
      }
  }
  return true;
}

// The sized sections by index, each once, in the network's order; an error
// per section named that the network does not have.
std::vector<int> sized_sections(const Network& net, const SizingRun& run, std::vector<Message>& errors) {
  std::vector<int> which = section_indices(net, run.sections, true, [&errors](std::int64_t id) {
    errors.push_back({Problem::unknown_sized_section, Subject::section, id, 0,
                      text("Подбор диаметров: участка %lld нет в сети", ll(id))});
  });
  std::sort(which.begin(), which.end());
  which.erase(std::unique(which.begin(), which.end()), which.end());
  return which;
}

// With every sized section at its largest type: what stays too low or too
// fast is beyond the sizing's reach, and said so by name.
void explain_infeasible(const Search& se, const Outcome& out, std::vector<Message>& errors) {
  const double min = *se.net.min_pressure_kpa;
  std::vector<const NodeResult*> low;
  for (const NodeResult& n : out.nodes)
    if (n.pressure_kpa < min) low.push_back(&n);
  std::stable_sort(low.begin(), low.end(), [](auto* a, auto* b) { return a->pressure_kpa < b->pressure_kpa; });
  for (const NodeResult* n : low)
    errors.push_back({Problem::not_sizable, Subject::node, n->id, n->pressure_kpa,
                      text("Подбор диаметров невозможен: даже с наибольшими трубами узел %lld получает %.3f кПа, "
                           "ниже наименьшего допустимого %.3f кПа", ll(n->id), n->pressure_kpa, min)});
  for (int j : se.sized) {
    const SectionResult& r = out.sections[static_cast<std::size_t>(j)];
    if (r.velocity_m_s > se.rule.velocity_limit)
      errors.push_back({Problem::not_sizable, Subject::section, r.id, r.velocity_m_s,
                        text("Подбор диаметров невозможен: даже с наибольшей трубой скорость газа на участке %lld "
                             "%.2f м/с выше допустимой %.2f м/с", ll(r.id), r.velocity_m_s, se.rule.velocity_limit)});
  }
  if (errors.empty())
    errors.push_back({Problem::not_sizable, Subject::network, 0, 0,
                      "Подбор диаметров невозможен: с наибольшими трубами запас давления и скорости слишком мал"});
}

Network with_levels(const Search& se) {
  Network net = se.net;
  for (std::size_t k = 0; k < se.sized.size(); ++k) {
    const PipeType& t = se.ladder.types[static_cast<std::size_t>(se.level[k])];
    Section& s = net.sections[static_cast<std::size_t>(se.sized[k])];
    s.inner_diameter_cm = t.inner_diameter_cm;
    s.roughness_cm = t.roughness_cm;
  }
  return net;
}

// The largest types everywhere, calculated: the start, and which unsized
// sections the velocity rule leaves out.
bool start(Search& se, Sizing& out) {
  const Outcome top = calculate(with_levels(se), se.run.options);
  if (!top.ok) {
    if (std::any_of(top.errors.begin(), top.errors.end(), [](auto& e) { return e.problem == Problem::not_deliverable; }))
      out.errors.push_back({Problem::not_sizable, Subject::network, 0, 0,
                            "Подбор диаметров невозможен: даже с наибольшими трубами на подбираемых участках нагрузки "
                            "не могут быть поданы"});
    out.errors.insert(out.errors.end(), top.errors.begin(), top.errors.end());
    return false;
  }
  const std::vector<bool> sized = [&] {
    std::vector<bool> v(se.net.sections.size(), false);
    for (int j : se.sized) v[static_cast<std::size_t>(j)] = true;
    return v;
  }();
  se.rule.velocity_rule.assign(se.net.sections.size(), true);
  for (std::size_t j = 0; j < se.net.sections.size(); ++j)
    if (!sized[j] && top.sections[j].velocity_m_s > se.rule.velocity_limit) {
      se.rule.velocity_rule[j] = false;
      out.exempt_sections.push_back(se.net.sections[j].id);
    }
  se.head.resize(top.nodes.size());
  for (std::size_t i = 0; i < top.nodes.size(); ++i) se.head[i] = head_of_pressure(se.net.category, top.nodes[i].pressure_kpa);
  return true;
}

}  // namespace

Sizing size_pipes(const Network& net, const SizingRun& run) {
  Sizing out;
  Search se{net, run, {}, {}, {}, {}, {}, {}, nullptr, {0}};
  Model base;
  out.errors = build_model(net, base);
  if (!net.min_pressure_kpa)
    out.errors.push_back({Problem::no_min_pressure, Subject::network, 0, 0,
                          "Подбор диаметров: не задано наименьшее допустимое давление; задайте его в общих данных"});
  for (Message& e : make_ladder(run.catalogue, se.ladder)) out.errors.push_back(std::move(e));
  se.sized = sized_sections(net, run, out.errors);
  if (!out.errors.empty()) return out;
  out.by_cost = se.ladder.by_cost;
  se.level.assign(se.sized.size(), static_cast<int>(se.ladder.types.size()) - 1);
  double top_head = -INFINITY;
  for (const Source& s : net.sources) top_head = std::max(top_head, head_of_pressure(net.category, s.pressure_kpa));
  se.rule.min_head = head_of_pressure(net.category, std::max(0.0, *net.min_pressure_kpa));
  se.rule.budget = top_head > se.rule.min_head ? top_head - se.rule.min_head : 1;
  se.rule.velocity_limit = velocity_limit(net);
  if (!start(se, out)) return out;

  const std::size_t jobs = thread_count(run.jobs, kBatch);
  const Trees trees(base, Workspace(base, run.options.linear));
  se.trees = &trees;
  Pool pool(se, base, jobs);
  Trial first = pool.evaluate({Move{}}).front();
  if (!first.verdict.feasible) {
    explain_infeasible(se, calculate(with_levels(se), run.options), out.errors);
    out.solves = se.solves;
    return out;
  }
  accept(se, Move{}, first);
  const std::size_t total = steps_left(se);
  if (se.sized.size() > kGroupsAbove) {
    std::vector<int> all(se.sized.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
    descend_together(se, pool, all, total);
  }
  descend(se, pool, total);
  improve(se, pool, total);
  out.exact = search_exactly(se, pool);

  out.state = calculate(with_levels(se), run.options);
  out.solves = se.solves + 2;
  for (std::size_t k = 0; k < se.sized.size(); ++k) {
    out.chosen.push_back({net.sections[static_cast<std::size_t>(se.sized[k])].id,
                          se.ladder.types[static_cast<std::size_t>(se.level[k])].id});
    out.cost += cost_at(se, static_cast<int>(k), se.level[k]);
  }
  out.ok = out.state.ok;
  if (!out.ok) out.errors = out.state.errors;
  return out;
}

}  // namespace gascalc
