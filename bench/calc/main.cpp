// gascalc-bench: the speed and memory of the flow and pressure calculation on
// generated towns, and the sparse solve beside a dense one on small towns.
//   build/bin/gascalc-bench [--quick | --million | --sizing | --one NODES low|medium [SEED]
//                       | --outages NODES low|medium CASES [JOBS]
//                       | --sizing NODES low|medium SECTIONS [JOBS]
//                       | --inp FILE NODES low|medium [SEED [TOLERANCE]]
//                       | --compare NODES low|medium [SEED]]
// Prints one line per size: iterations, the median time of the whole
// calculation, the time per iteration, and the peak of memory it allocated;
// then the outage of every section of a 3,000-node town on one thread and on
// every core; then the sizing of a 1,000-section district. --million: one
// steady state of a 10⁶-node low-pressure town only; --sizing: the sizing only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "netgen/calcnet.hpp"
#include "netgen/city.hpp"
#include "gascalc/calculate.hpp"
#include "gascalc/linear.hpp"
#include "gascalc/model.hpp"
#include "gascalc/newton.hpp"
#include "gascalc/outages.hpp"
#include "gascalc/sizing.hpp"
#include "epanet_inp.hpp"

namespace {

// Allocation accounting for the peak of memory the calculation holds.
std::size_t live = 0, peak = 0;

}  // namespace

void* operator new(std::size_t n) {
  auto* p = static_cast<std::size_t*>(std::malloc(n + sizeof(std::max_align_t)));
  if (!p) throw std::bad_alloc();
  *p = n;
  live += n;
  peak = std::max(peak, live);
  return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}
void operator delete(void* q) noexcept {
  if (!q) return;
  auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
  live -= *p;
  std::free(p);
}
void operator delete(void* q, std::size_t) noexcept { operator delete(q); }

namespace {

struct Run {
  int iterations = 0;
  double ms = 0;
  std::size_t bytes = 0;
  bool ok = false;
};

Run measure(const gascalc::Network& net, gascalc::LinearSolver linear, int repeats) {
  gascalc::Options o;
  o.linear = linear;
  std::vector<double> times;
  Run r;
  for (int k = 0; k < repeats; ++k) {
    const std::size_t before = live;
    peak = live;
    const auto t0 = std::chrono::steady_clock::now();
    const gascalc::Outcome out = gascalc::calculate(net, o);
    const auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    r.bytes = peak - before;
    r.iterations = out.summary.iterations;
    r.ok = out.ok;
  }
  std::sort(times.begin(), times.end());
  r.ms = times[times.size() / 2];
  return r;
}

const char* name(netgen::Category c) {
  return c == netgen::Category::Low ? "low" : c == netgen::Category::Medium ? "medium" : "high";
}

}  // namespace

// The generator makes towns of up to 10⁵ nodes: ten of them, renumbered, as
// one network of 10⁶ nodes with ten sources' districts.
gascalc::Network million() {
  gascalc::Network all;
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    gascalc::Network t = netgen::generated_calc_network(100000, netgen::Category::Low, seed);
    const std::int64_t node = static_cast<std::int64_t>(seed) * 10000000, section = node;
    if (seed == 1) all = t, all.nodes.clear(), all.sections.clear(), all.sources.clear();
    for (gascalc::Node n : t.nodes) n.id += node, all.nodes.push_back(n);
    for (gascalc::Section s : t.sections) s.id += section, s.node1 += node, s.node2 += node, all.sections.push_back(s);
    for (gascalc::Source s : t.sources) s.node += node, all.sources.push_back(s);
  }
  return all;
}

// Every section's outage in turn, `jobs` threads; the best of `repeats`.
void outages(long n, netgen::Category c, int jobs, int repeats) {
  const gascalc::Network net = netgen::generated_calc_network(n, c, 1);
  gascalc::OutageRun run;
  run.jobs = jobs;
  double best = 1e300;
  gascalc::OutageStudy study;
  for (int k = 0; k < repeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    study = gascalc::outage_of_each_section(net, run);
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  long iterations = 0, cut = 0;
  for (const gascalc::OutageCase& oc : study.cases) iterations += oc.iterations, cut += oc.nodes_cut_off > 0;
  const double cases = static_cast<double>(std::max<std::size_t>(study.cases.size(), 1));
  std::printf("%8ld %-7s %6d %7zu %10.1f %10.3f %9.2f %9ld\n", n, name(c), jobs, study.cases.size(), best,
              best / cases, static_cast<double>(iterations) / cases, cut);
}

// Sizing of a new district: the sections of a generated town's districts,
// outskirts first, up to `count` of them, on the town's steel catalogue.
void sizing(long n, netgen::Category c, long count, int jobs) {
  netgen::CityOptions options;
  options.nodes = n;
  options.category = c;
  const netgen::City city = netgen::generate_city(options);
  const gascalc::Network net = netgen::calc_network(city);
  gascalc::SizingRun run;
  run.jobs = jobs;
  for (const netgen::Pipe& p : city.pipes)
    if (p.material.starts_with("сталь"))
      run.catalogue.push_back({p.type, p.inner_mm() / 10, p.roughness_mm / 10, {}});
  for (int district = 5; district >= 1 && static_cast<long>(run.sections.size()) < count; --district)
    for (const netgen::Section& s : city.sections)
      if (s.district == district && static_cast<long>(run.sections.size()) < count) run.sections.push_back(s.number);
  const auto t0 = std::chrono::steady_clock::now();
  const gascalc::Sizing out = gascalc::size_pipes(net, run);
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%8ld %-7s %6d %9zu %6zu %10.1f %8d %12.0f %8s\n", n, name(c), jobs, run.sections.size(),
              run.catalogue.size(), std::chrono::duration<double, std::milli>(t1 - t0).count(), out.solves, out.cost,
              out.ok ? "ok" : "refused");
}

void sizings() {
  std::printf("\nsizing of a district: sections of the outer districts, the steel types, once\n");
  std::printf("%8s %-7s %6s %9s %6s %10s %8s %12s %8s\n", "nodes", "class", "jobs", "sections", "types", "ms",
              "solves", "cm·m", "result");
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (netgen::Category c : {netgen::Category::Low, netgen::Category::Medium})
    for (int jobs : {1, cores}) sizing(3000, c, 1000, jobs), (void)jobs;
}

// The outage sweep of a large town on a sample of its sections (every k-th,
// so that trees and loops, centre and outskirts are all in it), `jobs`
// threads: the time per case, and the whole sweep extrapolated from it.
int outage_sample(long n, const char* category, long count, int jobs) {
  const netgen::Category c = std::strcmp(category, "medium") == 0 ? netgen::Category::Medium : netgen::Category::Low;
  const gascalc::Network net = netgen::generated_calc_network(n, c, 1);
  gascalc::OutageRun run;
  run.jobs = jobs;
  const std::size_t every = std::max<std::size_t>(1, net.sections.size() / static_cast<std::size_t>(count));
  for (std::size_t j = 0; j < net.sections.size(); j += every) run.sections.push_back(net.sections[j].id);
  const auto t0 = std::chrono::steady_clock::now();
  const gascalc::Outcome base = gascalc::calculate(net, run.options);
  const auto t1 = std::chrono::steady_clock::now();
  const gascalc::OutageStudy study = gascalc::outage_of_each_section(net, run);
  const auto t2 = std::chrono::steady_clock::now();
  const double base_s = std::chrono::duration<double>(t1 - t0).count();
  const double sweep_s = std::chrono::duration<double>(t2 - t1).count() - base_s;
  long iterations = 0, failed = 0;
  for (const gascalc::OutageCase& oc : study.cases) iterations += oc.iterations, failed += !oc.solved;
  const double cases = static_cast<double>(std::max<std::size_t>(study.cases.size(), 1));
  std::printf("%8ld %-7s jobs %d: %zu of %zu sections, %.2f s (%.2f ms a case, %.2f iterations, %ld not solved);"
              " every section: %.1f min\n",
              n, name(c), jobs, study.cases.size(), net.sections.size(), sweep_s, 1e3 * sweep_s / cases,
              static_cast<double>(iterations) / cases, failed,
              sweep_s / cases * static_cast<double>(net.sections.size()) / 60);
  return study.ok ? 0 : 1;
}

// One generated town's steady state, for a profiler: Eigen's solver only.
int one(long n, const char* category, std::uint64_t seed) {
  const netgen::Category c = std::strcmp(category, "medium") == 0 ? netgen::Category::Medium : netgen::Category::Low;
  const gascalc::Network net = n == 1000000 ? million() : netgen::generated_calc_network(n, c, seed);
  const Run r = measure(net, gascalc::LinearSolver::sparse, n <= 30000 ? 5 : 3);
  std::printf("%8ld %-7s %6d %10.2f %12.3f%s\n", n, name(c), r.iterations, r.ms, r.ms / std::max(r.iterations, 1),
              r.ok ? "" : "  (refused)");
  return r.ok ? 0 : 1;
}

netgen::Category category(const char* text) {
  return std::strcmp(text, "medium") == 0 ? netgen::Category::Medium : netgen::Category::Low;
}

// The generated town as an EPANET input file, for bench/epanet-compare.
int inp(const char* file, long n, const char* text, std::uint64_t seed, double tolerance) {
  const gascalc::Network net = netgen::generated_calc_network(n, category(text), seed);
  std::ofstream out(file, std::ios::binary);
  bench::write_inp(out, net, tolerance);
  out.close();
  if (!out) {
    std::fprintf(stderr, "gascalc-bench: не удалось записать файл %s: проверьте путь и место на диске\n", file);
    return 1;
  }
  return 0;
}

// Ours on the same town as epanet-compare times EPANET: the shape of the
// system made (trees folded, the pattern ordered and analyzed: what EPANET's
// openH does), the solve alone on it (Newton's iterations), and the whole
// calculation (input checked, model built, shaped, solved, results and
// warnings made); the median, best and worst of the repeats, in ms; and the
// lowest pressure as EPANET's head, to see how far the two laws part.
int compare(long n, const char* text, std::uint64_t seed) {
  const gascalc::Network net = netgen::generated_calc_network(n, category(text), seed);
  const int repeats = n <= 30000 ? 7 : 5;
  gascalc::Model model;
  if (!gascalc::build_model(net, model).empty()) return 1;
  std::vector<double> shape_ms, solve_ms, whole_ms;
  int iterations = 0;
  double lowest_kpa = 0;
  bool ok = true;
  const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  for (int k = 0; k < repeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    gascalc::Workspace workspace(model, gascalc::LinearSolver::sparse);
    const auto t1 = std::chrono::steady_clock::now();
    const gascalc::Solution s = gascalc::solve(workspace, model, gascalc::Options{});
    const auto t2 = std::chrono::steady_clock::now();
    const gascalc::Outcome out = gascalc::calculate(net);
    const auto t3 = std::chrono::steady_clock::now();
    shape_ms.push_back(ms(t0, t1));
    solve_ms.push_back(ms(t1, t2));
    whole_ms.push_back(ms(t2, t3));
    iterations = s.iterations;
    lowest_kpa = out.summary.lowest_pressure_kpa;
    ok = ok && s.converged && out.ok;
  }
  for (auto* v : {&shape_ms, &solve_ms, &whole_ms}) std::sort(v->begin(), v->end());
  const std::size_t mid = solve_ms.size() / 2;
  std::printf("ours %ld %s iterations %d solve %.2f %.2f %.2f shape %.2f %.2f %.2f whole %.2f %.2f %.2f lowest-head %.2f%s\n",
              n, text, iterations, solve_ms[mid], solve_ms.front(), solve_ms.back(), shape_ms[mid], shape_ms.front(),
              shape_ms.back(), whole_ms[mid], whole_ms.front(), whole_ms.back(), bench::epanet_head_m(net, lowest_kpa),
              ok ? "" : " refused");
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc > 4 && std::strcmp(argv[1], "--inp") == 0)
    return inp(argv[2], std::atol(argv[3]), argv[4], argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1,
               argc > 6 ? std::atof(argv[6]) : 1e-6);
  if (argc > 3 && std::strcmp(argv[1], "--compare") == 0)
    return compare(std::atol(argv[2]), argv[3], argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  if (argc > 4 && std::strcmp(argv[1], "--sizing") == 0) {
    const bool medium = std::strcmp(argv[3], "medium") == 0;
    sizing(std::atol(argv[2]), medium ? netgen::Category::Medium : netgen::Category::Low, std::atol(argv[4]),
           argc > 5 ? std::atoi(argv[5]) : 1);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--sizing") == 0) {
    sizings();
    return 0;
  }
  if (argc > 4 && std::strcmp(argv[1], "--outages") == 0)
    return outage_sample(std::atol(argv[2]), argv[3], std::atol(argv[4]), argc > 5 ? std::atoi(argv[5]) : 0);
  if (argc > 3 && std::strcmp(argv[1], "--one") == 0) return one(std::atol(argv[2]), argv[3], argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  if (argc > 1 && std::strcmp(argv[1], "--million") == 0) {
    const gascalc::Network net = million();
    std::printf("10 generated towns of 10^5 nodes (seeds 1-10) as one network, low pressure, median of 3\n");
    std::printf("%8s %6s %10s %12s %12s %10s\n", "nodes", "iter", "ms", "ms/iter", "peak MB", "cholmod ms");
    const Run r = measure(net, gascalc::LinearSolver::sparse, 3);
    const Run h = measure(net, gascalc::LinearSolver::cholmod, 3);
    std::printf("%8zu %6d %10.2f %12.3f %12.2f %10.2f%s\n", net.nodes.size(), r.iterations, r.ms,
                r.ms / std::max(r.iterations, 1), static_cast<double>(r.bytes) / 1e6, h.ms,
                r.ok ? "" : "  (refused)");
    return 0;
  }
  std::printf("generated towns, median of repeats: Eigen's simplicial LDLT (AMD), and beside it the same\n"
              "calculation with CHOLMOD's Cholesky%s\n",
              gascalc::make_cholmod_solver() ? "" : " (not built: Eigen's again)");
  std::printf("%8s %-7s %6s %10s %12s %12s %10s %10s\n", "nodes", "class", "iter", "ms", "ms/iter",
              "peak MB", "B/node", "cholmod ms");
  const long sizes[] = {300, 1000, 3000, 10000, 30000, 100000};
  for (netgen::Category c : {netgen::Category::Low, netgen::Category::Medium}) {
    for (long n : sizes) {
      if (quick && n > 3000) break;
      const gascalc::Network net = netgen::generated_calc_network(n, c, 1);
      const int repeats = n <= 3000 ? 21 : n <= 30000 ? 5 : 3;
      const Run r = measure(net, gascalc::LinearSolver::sparse, repeats);
      const Run h = measure(net, gascalc::LinearSolver::cholmod, repeats);
      std::printf("%8ld %-7s %6d %10.2f %12.3f %12.2f %10.0f %10.2f%s\n", n, name(c), r.iterations, r.ms,
                  r.ms / std::max(r.iterations, 1), static_cast<double>(r.bytes) / 1e6,
                  static_cast<double>(r.bytes) / static_cast<double>(n), h.ms,
                  r.ok ? "" : "  (refused)");
    }
  }
  std::printf("\nthe same calculation with a dense LDLT, low pressure\n");
  std::printf("%8s %10s %10s %8s\n", "nodes", "sparse ms", "dense ms", "ratio");
  for (long n : {300L, 1000L, 2000L}) {
    const gascalc::Network net = netgen::generated_calc_network(n, netgen::Category::Low, 1);
    const Run s = measure(net, gascalc::LinearSolver::sparse, 11);
    const Run d = measure(net, gascalc::LinearSolver::dense, n <= 1000 ? 5 : 3);
    std::printf("%8ld %10.2f %10.2f %8.1f\n", n, s.ms, d.ms, d.ms / s.ms);
  }
  std::printf("\nthe outage of every section in turn, warm-started, best of 3\n");
  std::printf("%8s %-7s %6s %7s %10s %10s %9s %9s\n", "nodes", "class", "jobs", "cases", "ms", "ms/case",
              "iter/case", "cut off");
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (netgen::Category c : {netgen::Category::Low, netgen::Category::Medium})
    for (int jobs : {1, cores}) outages(3000, c, jobs, 3);
  sizings();
}
