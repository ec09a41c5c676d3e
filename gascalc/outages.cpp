#include "gascalc/outages.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "gascalc/calculate.hpp"
#include "gascalc/model.hpp"
#include "gascalc/newton.hpp"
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

struct Shared {
  const Network& net;
  const Model& base;
  const std::vector<double>& start;
  const std::vector<int>& which;   // section indices
  const OutageRun& run;
  std::vector<OutageCase>& cases;
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;
  std::mutex lock;
};

// One thread: its own copy of the model and one analyzed workspace for all
// of its cases; a case takes its section out, solves, and puts it back.
void work(Shared& sh) {
  Model m = sh.base;
  Workspace w(m, sh.run.options.linear);
  for (std::size_t k; (k = sh.next.fetch_add(1)) < sh.which.size();) {
    const int j = sh.which[k];
    OutageCase& c = sh.cases[k];
    c.section = sh.net.sections[static_cast<std::size_t>(j)].id;
    m.section_out[j] = true;
    mark_cut_off(m);
    const Solution s = solve(w, m, sh.run.options, &sh.start);
    c.iterations = s.iterations;
    c.solved = s.converged && !s.singular;
    if (c.solved)
      consequences(sh.net, m, s, c);
    else
      c.error = text("Отключение участка %lld: расчёт не сошёлся за %d итераций", ll(c.section), s.iterations);
    m.section_out[j] = false;
    if (sh.run.progress) {
      const std::lock_guard<std::mutex> guard(sh.lock);
      sh.run.progress(++sh.done, sh.which.size());
    }
  }
}

std::vector<int> chosen(const Network& net, const OutageRun& run, std::vector<Message>& errors) {
  std::vector<int> which;
  if (run.sections.empty()) {
    for (std::size_t j = 0; j < net.sections.size(); ++j) which.push_back(static_cast<int>(j));
    return which;
  }
  std::unordered_map<std::int64_t, int> index;
  for (std::size_t j = 0; j < net.sections.size(); ++j) index.emplace(net.sections[j].id, static_cast<int>(j));
  for (std::int64_t id : run.sections) {
    const auto it = index.find(id);
    if (it == index.end())
      errors.push_back({Problem::unknown_outage, Subject::section, id, 0,
                        text("Отключение: участка %lld нет в сети", ll(id))});
    else
      which.push_back(it->second);
  }
  return which;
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
  study.cases.resize(which.size());
  Shared sh{net, m, start, which, run, study.cases, {0}, 0, {}};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t jobs = std::min<std::size_t>(run.jobs > 0 ? static_cast<std::size_t>(run.jobs) : cores,
                                                 std::max<std::size_t>(which.size(), 1));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < jobs; ++t) pool.emplace_back([&sh] { work(sh); });
  work(sh);
  for (std::thread& t : pool) t.join();
  rank_outages(study.cases);
  study.ok = true;
  return study;
}

}  // namespace gascalc
