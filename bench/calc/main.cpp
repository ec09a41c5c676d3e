// gascalc-bench: the speed and memory of the flow and pressure calculation on
// generated towns, and the sparse solve beside a dense one on small towns.
//   build/bin/gascalc-bench [--quick]
// Prints one line per size: iterations, the median time of the whole
// calculation, the time per iteration, and the peak of memory it allocated.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "netgen/calcnet.hpp"
#include "gascalc/calculate.hpp"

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

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::printf("sparse LDLT (Eigen SimplicialLDLT, AMD), generated towns, median of repeats\n");
  std::printf("%8s %-7s %6s %10s %12s %12s %10s\n", "nodes", "class", "iter", "ms", "ms/iter",
              "peak MB", "B/node");
  const long sizes[] = {300, 1000, 3000, 10000, 30000, 100000};
  for (netgen::Category c : {netgen::Category::Low, netgen::Category::Medium}) {
    for (long n : sizes) {
      if (quick && n > 3000) break;
      const gascalc::Network net = netgen::generated_calc_network(n, c, 1);
      const int repeats = n <= 3000 ? 21 : n <= 30000 ? 5 : 3;
      const Run r = measure(net, gascalc::LinearSolver::sparse, repeats);
      std::printf("%8ld %-7s %6d %10.2f %12.3f %12.2f %10.0f%s\n", n, name(c), r.iterations, r.ms,
                  r.ms / std::max(r.iterations, 1), static_cast<double>(r.bytes) / 1e6,
                  static_cast<double>(r.bytes) / static_cast<double>(n),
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
}
